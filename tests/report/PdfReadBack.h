#pragma once
// Reading a PDF back with poppler's tools: words with their boxes in millimetres,
// the document information, the fonts.

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace pdfreadback {

inline std::string Output(const std::string& cmd) {
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out;
}

struct Word {
    double x1, y1, x2, y2; // millimetres from the sheet's top-left corner
    std::string text;
};
using Page = std::vector<Word>;

inline std::string Unescape(std::string s) {
    for (auto [from, to] : {std::pair{"&lt;", "<"},
                            {"&gt;", ">"},
                            {"&quot;", "\""},
                            {"&apos;", "'"},
                            {"&#39;", "'"},
                            {"&amp;", "&"}}) {
        for (size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + 1))
            s.replace(p, std::string(from).size(), to);
    }
    return s;
}

// The words of every page with their boxes, as pdftotext finds them.
inline std::vector<Page> WordsOf(const std::filesystem::path& pdf) {
    const std::string html = Output("pdftotext -bbox '" + pdf.string() + "' - 2>/dev/null");
    std::vector<Page> pages;
    const std::regex word(
        R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*)</word>)re");
    std::istringstream in(html);
    std::string line;
    const double mm = 25.4 / 72;
    while (std::getline(in, line)) {
        if (line.find("<page ") != std::string::npos)
            pages.emplace_back();
        std::smatch m;
        if (!pages.empty() && std::regex_search(line, m, word))
            pages.back().push_back({std::stod(m[1]) * mm, std::stod(m[2]) * mm,
                                    std::stod(m[3]) * mm, std::stod(m[4]) * mm, Unescape(m[5])});
    }
    return pages;
}

// pdfinfo's fields ("Title", "Author", "Pages", ...).
inline std::map<std::string, std::string> InfoOf(const std::filesystem::path& pdf) {
    std::map<std::string, std::string> out;
    std::istringstream in(Output("pdfinfo '" + pdf.string() + "' 2>/dev/null"));
    std::string line;
    while (std::getline(in, line)) {
        const size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        size_t v = line.find_first_not_of(' ', colon + 1);
        out[line.substr(0, colon)] = v == std::string::npos ? "" : line.substr(v);
    }
    return out;
}

struct Font {
    std::string name;
    bool embedded;
};

// pdffonts' table: name and whether the font is embedded.
inline std::vector<Font> FontsOf(const std::filesystem::path& pdf) {
    std::vector<Font> out;
    std::istringstream in(Output("pdffonts '" + pdf.string() + "' 2>/dev/null"));
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        if (++n <= 2)
            continue; // header and rule
        std::istringstream f(line);
        std::string name, type, sub, enc, emb;
        f >> name >> type >> sub >> enc >> emb;
        // "CID TrueType" and "Identity-H" take two and one columns.
        std::vector<std::string> cols{name, type, sub, enc, emb};
        std::string c;
        while (f >> c)
            cols.push_back(c);
        // the columns emb, sub, uni stand before object id and generation
        out.push_back({name, cols.size() >= 5 && cols[cols.size() - 5] == "yes"});
    }
    return out;
}

} // namespace pdfreadback
