#pragma once
// What a test run must leave as it found it: the user's run logs
// ($XDG_STATE_HOME/kolvar, default ~/.local/state/kolvar; a run deletes all but
// the newest 30), the documents folder where a report without a printer is
// saved, and the settings file Qt's file dialog writes. A test executable's main
// records them, points itself and every program it starts at a fresh temporary
// folder, and fails the run when the real ones changed anyway.
//
// @code
//   UserFoldersGuard folders;            // before the application object
//   QApplication app(argc, argv);
//   testing::InitGoogleTest(&argc, argv);
//   if (!folders.Redirected({TRunLog::Folder()}))
//       return 1;
//   const int failed = RUN_ALL_TESTS();
//   return folders.Untouched() ? failed : 1;
// @endcode

#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iostream>
#include <map>
#include <string>
#include <vector>

class UserFoldersGuard {
public:
    UserFoldersGuard() {
        namespace fs = std::filesystem;
        // As TRunLog::Folder finds it; Redirected checks the program's own answer.
        fs::path state;
        const char* xdgState = std::getenv("XDG_STATE_HOME");
        const char* home = std::getenv("HOME");
        if (xdgState && *xdgState == '/')
            state = fs::path(xdgState) / "kolvar";
        else
            state = fs::path(home && *home ? home : "/") / ".local" / "state" / "kolvar";
        const fs::path documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
        const fs::path config =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
        // Run logs are small: their contents count too. Documents may be large.
        FWatched = {{"run log folder", state, true, {}},
                    {"documents folder", documents, false, {}},
                    {"Qt settings file", config / "QtProject.conf", true, {}}};
        for (Watched& w : FWatched)
            w.Before = Snapshot(w);

        std::string root = (fs::temp_directory_path() / "kolvar-tests-XXXXXX").string();
        if (!mkdtemp(root.data()))
            return;
        Root = root;
        fs::create_directories(Root / "config");
        std::ofstream(Root / "config" / "user-dirs.dirs")
            << "XDG_DOCUMENTS_DIR=\"" << (Root / "Documents").string() << "\"\n";
        setenv("XDG_STATE_HOME", (Root / "state").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (Root / "config").c_str(), 1);
    }
    ~UserFoldersGuard() {
        std::error_code ec;
        if (!Root.empty())
            std::filesystem::remove_all(Root, ec);
    }
    UserFoldersGuard(const UserFoldersGuard&) = delete;
    UserFoldersGuard& operator=(const UserFoldersGuard&) = delete;

    // True when the documents folder, the Qt settings and the given folders (as
    // the program finds them) now lie in the temporary folder; otherwise says
    // which does not.
    bool Redirected(std::initializer_list<std::filesystem::path> more = {}) const {
        if (Root.empty()) {
            std::cerr << "no temporary folder for the user's folders; the tests do not run\n";
            return false;
        }
        std::vector<std::filesystem::path> now = {
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString(),
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString()};
        now.insert(now.end(), more);
        bool ok = true;
        for (const auto& p : now) {
            const std::filesystem::path rel = p.lexically_relative(Root);
            if (rel.empty() || *rel.begin() == "..") {
                std::cerr << p.string() << " lies outside " << Root.string()
                          << "; the tests would write there, so they do not run\n";
                ok = false;
            }
        }
        return ok;
    }

    // True when the user's folders are as they were; otherwise prints what changed.
    bool Untouched() const {
        // Listing the tests runs none.
        if (GTEST_FLAG_GET(list_tests))
            return true;
        bool same = true;
        for (const Watched& w : FWatched) {
            const Listing after = Snapshot(w);
            if (after == w.Before)
                continue;
            same = false;
            std::cerr << "The tests changed the user's " << w.Name << " " << w.Path.string()
                      << ":\n";
            for (const auto& [name, was] : w.Before) {
                const auto it = after.find(name);
                if (it == after.end())
                    std::cerr << "  removed  " << name << "  (" << was << ")\n";
                else if (it->second != was)
                    std::cerr << "  changed  " << name << "  (" << was << " -> " << it->second
                              << ")\n";
            }
            for (const auto& [name, is] : after)
                if (!w.Before.count(name))
                    std::cerr << "  added    " << name << "  (" << is << ")\n";
        }
        return same;
    }

    std::filesystem::path Root;

private:
    // Entry (relative to the watched path, "." for itself) -> what it is.
    using Listing = std::map<std::string, std::string>;
    struct Watched {
        std::string Name;
        std::filesystem::path Path;
        bool Deep; // subfolders and contents too
        Listing Before;
    };

    static Listing Snapshot(const Watched& w) {
        namespace fs = std::filesystem;
        Listing out;
        struct stat st {};
        if (lstat(w.Path.c_str(), &st) != 0)
            return out;
        out["."] = Describe(w.Path, st, w.Deep);
        if (!S_ISDIR(st.st_mode))
            return out;
        std::error_code ec;
        auto note = [&](const fs::path& p) {
            struct stat s {};
            out[p.lexically_relative(w.Path).string()] =
                lstat(p.c_str(), &s) == 0 ? Describe(p, s, w.Deep) : "unreadable";
        };
        if (w.Deep)
            for (fs::recursive_directory_iterator it(w.Path, ec), end; !ec && it != end;
                 it.increment(ec))
                note(it->path());
        else
            for (fs::directory_iterator it(w.Path, ec), end; !ec && it != end; it.increment(ec))
                note(it->path());
        if (ec)
            out["?"] = "cannot be listed: " + ec.message();
        return out;
    }

    static std::string Describe(const std::filesystem::path& p, const struct stat& st,
                                bool contents) {
        // A folder's own time changes with any entry; the entries say what.
        if (S_ISDIR(st.st_mode))
            return "folder";
        if (S_ISLNK(st.st_mode)) {
            std::error_code ec;
            return "link to " + std::filesystem::read_symlink(p, ec).string();
        }
        if (!S_ISREG(st.st_mode))
            return "special file";
        std::tm tm{};
        localtime_r(&st.st_mtim.tv_sec, &tm);
        char when[64], nanos[16];
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
        std::snprintf(nanos, sizeof nanos, ".%09ld", static_cast<long>(st.st_mtim.tv_nsec));
        std::string d = std::to_string(st.st_size) + " bytes, modified " + when + nanos;
        if (contents)
            d += ", contents " + Hash(p);
        return d;
    }

    // FNV-1a: a changed byte shows even with size and time kept.
    static std::string Hash(const std::filesystem::path& p) {
        std::ifstream f(p, std::ios::binary);
        if (!f)
            return "unreadable";
        std::uint64_t h = 14695981039346656037ull;
        char buf[65536];
        while (f.read(buf, sizeof buf) || f.gcount() > 0) {
            for (std::streamsize i = 0; i < f.gcount(); ++i) {
                h ^= static_cast<unsigned char>(buf[i]);
                h *= 1099511628211ull;
            }
        }
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
        return hex;
    }

    std::vector<Watched> FWatched;
};
