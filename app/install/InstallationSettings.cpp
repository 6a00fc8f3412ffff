/*
 * Finds the installation folder in the registry file and reads the database settings from
 * fenlo.ini in that folder. Each step runs only when the one before it succeeded, and leaves a
 * flag in TInstallationSettings. MissingInstallationSetting walks those flags in the same order to
 * name the first thing that is missing.
 */
#include "InstallationSettings.h"

#include "KolvarCurrency.h"
#include "KolvarProcs.h"
#include "RegistryFile.h"

#include <ini.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

namespace {

std::string Upper(const std::string& s) {
    return UpperCaseAscii(s);
}

// Keys of section "Settings", upper-cased; the first occurrence wins, as with the
// Windows INI reader.
using IniValues = std::map<std::string, std::string>;

// Called by the INI parser for each name and value; user is the map to fill. emplace leaves an
// existing key alone, which makes the first occurrence win, and returning 1 tells the parser to go
// on.
int CollectSettings(void* user, const char* section, const char* name, const char* value) {
    auto* values = static_cast<IniValues*>(user);
    if (Upper(section) == "SETTINGS")
        values->emplace(Upper(name), value ? value : "");
    return 1;
}

// Windows looks files up without regard to letter case; a copied installation may
// carry FENLO.INI.
std::string FindFileIgnoringCase(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (fs::exists(path, ec))
        return path;
    fs::path p(path);
    // A bare file name has no parent path, so the current folder is searched.
    fs::path dir = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    std::string want = Upper(p.filename().string());
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (Upper(entry.path().filename().string()) == want)
            return entry.path().string();
    }
    // Without a match the requested path comes back, so that a message can still name the file
    // that was expected.
    return path;
}

// The key must be given in upper case, as the map holds it. The default serves only an absent key:
// a key present without a value gives an empty text.
std::string Get(const IniValues& v, const char* key, const char* def) {
    auto it = v.find(key);
    return it == v.end() ? def : it->second;
}

} // namespace

void ReadFenloIni(TInstallationSettings& s, const std::string& iniPath) {
    IniValues values;
    s.IniPath = FindFileIgnoringCase(iniPath);
    // unique_ptr does not call fclose for a null pointer, so a failed open needs no separate path.
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(s.IniPath.c_str(), "rb"), &std::fclose);
    s.IniFound = f != nullptr;
    if (f)
        ini_parse_file(f.get(), &CollectSettings, &values);

    s.HostName = Get(values, "HOSTNAME", "");
    s.DbPath = Get(values, "DBPATH", "");
    // Anything but the one recognised word, misspellings included, gives the default: local here,
    // Windows for the server type below.
    s.HostType = Upper(Get(values, "HOSTTYPE", "htLocal")) == "HTNETWORK" ? htNetwork : htLocal;
    s.ServerPort = StrToIntDef(Get(values, "SERVERPORT", ""), 3050);
    s.ServerType = Upper(Get(values, "SERVERTYPE", "stWindows")) == "STUNIX" ? stUnix : stWindows;
}

void ReadInstallationSettings(TInstallationSettings& s, const std::string& registryPath) {
    s.RegistryPath = registryPath;
    std::error_code exists;
    s.RegistryFileFound = std::filesystem::is_regular_file(registryPath, exists);
    TRegistryFile reg = TRegistryFile::Load(registryPath);
    if (reg.OpenKeyReadOnly(kFenloRegistryKey)) {
        s.KeyFound = true;
        // ReadString throws on a value that is not a text; the destructor closes the key in that
        // case too.
        struct Closer {
            TRegistryFile& r;
            ~Closer() { r.CloseKey(); }
        } closer{reg};
        s.AppDirectory = reg.ReadString(kFenloRegistryValue);
        s.DirFound = !s.AppDirectory.empty();
        std::error_code ec;
        s.DirExists = s.DirFound && std::filesystem::is_directory(s.AppDirectory, ec);
    }
    if (s.DirFound && s.DirExists)
        ReadFenloIni(s, s.AppDirectory + "/fenlo.ini");
}

// The order of the tests is part of the result. With a missing folder IniPath was never filled, so
// testing IniFound earlier would give a message without a path.
std::string MissingInstallationSetting(const TInstallationSettings& s) {
    if (!s.RegistryFileFound)
        return "het registerbestand " + s.RegistryPath + " ontbreekt";
    if (!s.KeyFound)
        return "de sleutel HKEY_LOCAL_MACHINE" + std::string(kFenloRegistryKey) +
               " ontbreekt in het registerbestand " + s.RegistryPath;
    if (!s.DirFound)
        return "de waarde " + std::string(kFenloRegistryValue) +
               " ontbreekt of is leeg in het registerbestand " + s.RegistryPath;
    if (!s.DirExists)
        return "de map " + s.AppDirectory + " bestaat niet";
    if (!s.IniFound)
        return "het instellingenbestand " + s.IniPath + " ontbreekt of kan niet worden gelezen";
    if (s.HostName.empty())
        return "HostName ontbreekt of is leeg in [Settings] van " + s.IniPath;
    if (s.DbPath.empty())
        return "DbPath ontbreekt of is leeg in [Settings] van " + s.IniPath;
    return {};
}
