/*
 * Reads a registry export into a map of keys and answers lookups on it, without regard to ASCII
 * letter case. Load takes the bytes, and Parse turns them into UTF-8, joins continued lines and
 * stores the values per key path, without the root name. A caller then opens a key, which sets
 * current_, and reads values from it until CloseKey. Key paths and value names are lowered both
 * when stored and when looked up; the two sides must stay alike.
 */
#include "RegistryFile.h"

#include "KolvarProcs.h"

#include <QString>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string Lower(const std::string& s) {
    return LowerCaseAscii(s);
}

std::string TrimRight(std::string s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
    return s;
}

// Registry exports from Windows are UTF-16LE with a byte-order mark; hand-written
// ones are usually UTF-8.
std::string ToUtf8(const std::string& bytes) {
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        // The first two bytes are the byte-order mark. The division drops an odd last byte.
        QString s = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.data() + 2),
                                       static_cast<qsizetype>((bytes.size() - 2) / 2));
        return s.toStdString();
    }
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        return bytes.substr(3);
    return bytes;
}

// Reads a quoted string starting at s[pos] == '"'; returns the position after the
// closing quote, or npos when it is not closed.
size_t ReadQuoted(const std::string& s, size_t pos, std::string& out) {
    out.clear();
    for (size_t i = pos + 1; i < s.size(); ++i) {
        char c = s[i];
        // A backslash makes the next character literal, whatever it is: C:\\Fenlo in the file
        // becomes C:\Fenlo, and \" does not end the text.
        if (c == '\\' && i + 1 < s.size()) {
            out += s[++i];
        } else if (c == '"') {
            return i + 1;
        } else {
            out += c;
        }
    }
    return std::string::npos;
}

// "hex(2):41,00,42,00,00,00" holds a UTF-16LE text with a terminating NUL.
bool DecodeExpandString(const std::string& hex, std::string& out) {
    std::string bytes;
    std::stringstream ss(hex);
    std::string item;
    while (std::getline(ss, item, ',')) {
        std::string t;
        for (char c : item)
            if (c != ' ' && c != '\t')
                t += c;
        if (t.empty())
            continue;
        char* end = nullptr;
        long v = std::strtol(t.c_str(), &end, 16);
        // Each item has to be one whole byte: 1G stops at the G and 100 is 256, so both reject the
        // value.
        if (*end != '\0' || v < 0 || v > 255)
            return false;
        bytes += static_cast<char>(v);
    }
    if (bytes.size() % 2)
        return false;
    QString s = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.data()),
                                   static_cast<qsizetype>(bytes.size() / 2));
    // The example above has six bytes, so three characters; the closing NUL is cut off and AB
    // remains.
    while (!s.isEmpty() && s.back() == QChar(0))
        s.chop(1);
    out = s.toStdString();
    return true;
}

// Both spellings lead to the same entry in the map, and keys under other roots are not kept.
const char* const kRoots[] = {"hkey_local_machine", "hklm"};

} // namespace

std::string TRegistryFile::DefaultPath() {
    const char* env = std::getenv("KOLVAR_REGISTRY");
    if (env && *env)
        return env;
    return "/etc/kolvar/registry.reg";
}

TRegistryFile TRegistryFile::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty registry and no exception; opening a key in it
    // then fails.
    if (!in)
        return TRegistryFile{};
    std::stringstream ss;
    ss << in.rdbuf();
    return Parse(ss.str());
}

TRegistryFile TRegistryFile::Parse(const std::string& raw) {
    TRegistryFile reg;
    std::string text = ToUtf8(raw);

    // Join continued lines (a trailing backslash continues hex data).
    std::vector<std::string> lines;
    {
        std::stringstream ss(text);
        std::string line, pending;
        while (std::getline(ss, line)) {
            line = TrimRight(line);
            if (!pending.empty()) {
                size_t p = line.find_first_not_of(" \t");
                line = pending + (p == std::string::npos ? "" : line.substr(p));
                pending.clear();
            }
            // Only hex data continues on a next line. The backslash is removed and the next line
            // joined without its indent, so the bytes form one list again.
            if (!line.empty() && line.back() == '\\' && line.find("=hex") != std::string::npos) {
                line.pop_back();
                pending = line;
                continue;
            }
            lines.push_back(line);
        }
        // A last line that ends in a backslash has no successor and is kept as it is.
        if (!pending.empty())
            lines.push_back(pending);
    }

    Key* key = nullptr;
    for (const std::string& line : lines) {
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // Cleared first, so that values under a skipped header do not end up in the key before
            // it.
            key = nullptr;
            size_t close = line.rfind(']');
            if (close == std::string::npos || line.size() < 2 || line[1] == '-')
                continue; // deletions and broken headers select nothing
            std::string path = Lower(line.substr(1, close - 1));
            for (const char* root : kRoots) {
                std::string r = root;
                if (path == r) {
                    key = &reg.keys_[""];
                } else if (path.compare(0, r.size() + 1, r + "\\") == 0) {
                    // [HKLM\Software\Kolvar] is stored as software\kolvar.
                    key = &reg.keys_[path.substr(r.size() + 1)];
                }
            }
            continue;
        }
        if (!key)
            continue;
        std::string name;
        size_t after;
        // The sign @ stands for the default value of a key, stored under an empty name.
        if (line[0] == '@') {
            after = 1;
        } else if (line[0] == '"') {
            after = ReadQuoted(line, 0, name);
            if (after == std::string::npos)
                continue;
        } else {
            continue;
        }
        if (after >= line.size() || line[after] != '=')
            continue;
        std::string data = line.substr(after + 1);
        Value v;
        // A lone minus sign deletes the value if an earlier line set it.
        if (data == "-") {
            key->erase(Lower(name));
            continue;
        }
        if (!data.empty() && data[0] == '"') {
            if (ReadQuoted(data, 0, v.text) == std::string::npos)
                continue;
            // Other types, such as dword, are stored with isText false: ValueExists finds them,
            // but ReadString throws. A value that comes again replaces the earlier one.
            v.isText = true;
        } else if (Lower(data.substr(0, 7)) == "hex(2):") {
            v.isText = DecodeExpandString(data.substr(7), v.text);
        }
        (*key)[Lower(name)] = v;
    }
    return reg;
}

bool TRegistryFile::OpenKeyReadOnly(const std::string& keyPath) {
    std::string path = Lower(keyPath);
    while (!path.empty() && path.front() == '\\')
        path.erase(0, 1);
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    std::vector<std::string> candidates;
    // 64-bit Windows keeps the software keys of 32-bit programs under Wow6432Node. That place is
    // tried first, so it wins when both exist: software\kolvar is looked up as
    // software\wow6432node\kolvar before its own path.
    const std::string software = "software\\";
    if (path.compare(0, software.size(), software) == 0)
        candidates.push_back(software + "wow6432node\\" + path.substr(software.size()));
    candidates.push_back(path);
    for (const std::string& c : candidates) {
        auto it = keys_.find(c);
        if (it != keys_.end()) {
            current_ = &it->second;
            return true;
        }
    }
    // A failed open also drops the key that was open before, so later reads give nothing instead
    // of values from the old key.
    current_ = nullptr;
    return false;
}

void TRegistryFile::CloseKey() {
    current_ = nullptr;
}

bool TRegistryFile::ValueExists(const std::string& name) const {
    return current_ && current_->count(Lower(name)) > 0;
}

// Empty means no open key, no such value or an empty text; ValueExists tells a missing value from
// an empty one.
std::string TRegistryFile::ReadString(const std::string& name) const {
    if (!current_)
        return {};
    auto it = current_->find(Lower(name));
    if (it == current_->end())
        return {};
    if (!it->second.isText)
        throw ERegistryException("Invalid registry data type: \"" + name + "\"");
    return it->second.text;
}
