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

void InstallKolvarMessageWindows();
