// make-fenlo-db PATH [--version N] [--articles N] [--deviating N] [--no-version-row]
// Creates a Fenlo database for the demo installation or for trying things out.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "FenloTestDb.h"

namespace {
// Exit code 2 marks a wrong command line, as against 1 for a database that could not be created.
int Usage() {
    std::fprintf(stderr, "usage: make-fenlo-db PATH [--version N] [--articles N] [--deviating N] "
                         "[--no-version-row]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    TFenloTestDbOptions o;
    std::string path;
    try {
        // An option with a value matches only when another argument follows it, so a trailing
        // "--articles" falls through to the usage text, as does a second path.
        for (int i = 1; i < argc; ++i) {
            const std::string a = argv[i];
            if (a == "--version" && i + 1 < argc)
                o.DBVersie = std::stoi(argv[++i]);
            else if (a == "--articles" && i + 1 < argc)
                o.SeedArticles = std::stoi(argv[++i]);
            else if (a == "--deviating" && i + 1 < argc)
                o.DeviatingArticles = DeviatingArticlesFromAesculaap(std::stoi(argv[++i]));
            else if (a == "--no-version-row")
                o.WithVersionRow = false;
            else if (!a.empty() && a[0] != '-' && path.empty())
                path = a;
            else
                return Usage();
        }
    } catch (const std::exception&) {
        // std::stoi throws on text that does not start with a number and on one out of range.
        return Usage();
    }
    if (path.empty())
        return Usage();
    try {
        CreateFenloTestDatabase(path, o);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-fenlo-db: %s\n", e.what());
        return 1;
    }
    // Standard output carries just the path, and only after success, so a script can capture it;
    // errors go to stderr.
    std::printf("%s\n", path.c_str());
    return 0;
}
