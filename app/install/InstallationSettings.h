#pragma once
// Where the Fenlo installation and its database are: the registry value naming the
// installation folder and the "Settings" section of fenlo.ini in that folder.
// Read once while the main window is created; never written.
//
// @code
//   TInstallationSettings s;
//   ReadInstallationSettings(s, TRegistryFile::DefaultPath());  // may throw; fields
//   if (s.HasDatabaseSettings()) ...                            // set so far stay set
// @endcode

#include "kolvarfbconnection.h"

#include <string>

struct TInstallationSettings {
    std::string AppDirectory;
    bool DirFound = false;
    bool DirExists = false;
    std::string HostName;
    std::string DbPath;
    THostType HostType = htLocal;
    TServerType ServerType = stWindows;
    int ServerPort = 3050;
    // Where the values came from, so a stop can say what is missing where.
    std::string RegistryPath;
    bool RegistryFileFound = false;
    bool KeyFound = false;
    std::string IniPath;
    bool IniFound = false;

    bool HasDatabaseSettings() const { return !HostName.empty() && !DbPath.empty(); }
};

// Registry key and value of the installation folder.
inline constexpr const char* kFenloRegistryKey = "\\Software\\Kolvar\\FENLOCS";
inline constexpr const char* kFenloRegistryValue = "ApplicatieDirectory";

// Fills s in order: registry, folder test, settings file. An error (a registry value
// that is not a text) leaves at once with the fields set so far.
void ReadInstallationSettings(TInstallationSettings& s, const std::string& registryPath);

// The settings file alone; a missing file or key gives the defaults.
void ReadFenloIni(TInstallationSettings& s, const std::string& iniPath);

// In Dutch, what keeps the settings from naming a database (the missing file,
// key, value or setting, with its path); empty when nothing is missing.
std::string MissingInstallationSetting(const TInstallationSettings& s);
