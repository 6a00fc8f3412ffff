#pragma once
// Routes the library's messages (KolvarMessages.h) to the real windows: the
// message window for KolvarShowMelding/KolvarShowFoutmelding and a message box
// captioned with the application title for KolvarMessageBox. Call once after the
// application object exists.
//
// @code
//   QApplication app(argc, argv);
//   InstallKolvarMessageWindows();
// @endcode

// Without a screen (offscreen or minimal platform) nobody can press OK: then the
// messages go to standard error and the program goes on at once. windowsWait
// chooses the windows whatever the platform.
void InstallKolvarMessageWindows();
void InstallKolvarMessageWindows(bool windowsWait);

// True when the platform has no screen to show windows on.
bool KolvarHeadless();
