#pragma once
// What the built-in lists name, read from the list files the program embeds.

#include "KolvarProcs.h"

#include <fstream>
#include <map>
#include <string>
#include <vector>

// Lines of a list file as the program reads them (CR LF ends, no empty last line).
inline std::vector<std::string> ListLines(const std::string& name) {
    std::ifstream in(std::string(KOLVAR_LISTS_DIR) + "/" + name);
    std::vector<std::string> lines;
    std::string l;
    while (std::getline(in, l)) {
        if (!l.empty() && l.back() == '\r')
            l.pop_back();
        lines.push_back(l);
    }
    return lines;
}

// What the lists name: per source, how many applied lines name each number; and
// the Covetrus tiers per number.
struct Listed {
    std::map<int, std::map<int, int>> Lines; // bron -> nummer -> lines
    std::map<int, int> Tiers;
};

inline const Listed& FromLists() {
    static const Listed listed = [] {
        Listed l;
        for (const std::string& line : ListLines("auvprijs.txt")) {
            const int n = StrToIntDef(GetField(line, 8, '|'), -1);
            if (n > 0 && !CompressSpaces(GetField(line, 1, '|')).empty() &&
                GetField(line, 18, '|') == "1")
                ++l.Lines[1][n];
        }
        for (const std::string& line : ListLines("auvstaffel.txt")) {
            const int n = StrToIntDef(GetField(line, 1, '|'), -1);
            if (n > 0 && GetField(line, 4, '|') == "1" && GetField(line, 8, '|') == "0")
                ++l.Tiers[n];
        }
        for (auto [file, bron] : {std::pair{"aesc.txt", 3}, std::pair{"nlpharma.txt", 6}}) {
            for (const std::string& line : ListLines(file)) {
                auto f = [&](int i) { return TrimBlanks(GetQuotedField(line, i, ';', '"')); };
                const int n = StrToIntDef(f(1), 0);
                if (n <= 0 || CompressSpaces(f(2)).empty())
                    continue;
                if (bron == 3 && StrToIntDef(f(3), 0) != 1)
                    continue;
                ++l.Lines[bron][n];
            }
        }
        return l;
    }();
    return listed;
}
