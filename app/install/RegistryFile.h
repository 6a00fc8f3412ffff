#pragma once
// Read-only access to the HKEY_LOCAL_MACHINE branch, kept on this platform as a
// registry export file ("Windows Registry Editor Version 5.00"), so an administrator
// can export the key on a Windows workstation and drop the file in place.
//
// @code
//   TRegistryFile reg = TRegistryFile::Load(TRegistryFile::DefaultPath());
//   if (reg.OpenKeyReadOnly("\\Software\\Kolvar\\FENLOCS"))
//       std::string dir = reg.ReadString("ApplicatieDirectory");
// @endcode

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class ERegistryException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TRegistryFile {
public:
    // KOLVAR_REGISTRY when set, else /etc/kolvar/registry.reg.
    static std::string DefaultPath();
    // A missing or unreadable file is an empty registry (every key missing).
    static TRegistryFile Load(const std::string& path);
    static TRegistryFile Parse(const std::string& bytes);

    // Opens a key below HKEY_LOCAL_MACHINE, given as a path from the root
    // ("\Software\..."); letter case is ignored. A 32-bit program sees the
    // WOW6432Node view of Software on 64-bit Windows, so an export from such a
    // machine is looked up there first.
    bool OpenKeyReadOnly(const std::string& keyPath);
    void CloseKey();

    bool ValueExists(const std::string& name) const;
    // A missing value reads as empty; a value that is not a text raises.
    std::string ReadString(const std::string& name) const;

private:
    struct Value {
        bool isText = false;
        std::string text; // UTF-8
    };
    using Key = std::map<std::string, Value>; // value names lower-cased

    std::map<std::string, Key> keys_; // full key paths, lower-cased, without root
    const Key* current_ = nullptr;
};
