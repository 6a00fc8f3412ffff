#pragma once
// Files that differ from a built-in list in one place, as a practice meets them:
// a download that stopped inside its last line, a price that is no amount, a line
// that lost its fields. Each must be refused before anything changes, naming the
// file and the line.

#include "KolvarProcs.h"
#include "SupplierListFiles.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

struct TDamagedList {
    std::string What;
    // Points at the entry FindListSpec gave; the case does not own it, so the entry must outlive
    // the case.
    const TListSpec* Spec;
    int Line;            // the line the message names, from 1
    std::string Bytes;   // the whole file
    std::string Message; // exactly
    // For a file that was cut off, "Laatste regel: " stands in front of this.
    std::string Shown;   // in the details: "Regel N: " and the line's beginning
    // Empty for a file that was cut off, because Message already tells the cause.
    std::string Reason;  // in the details, after the line
};

// Precondition: every line of the file, the last one too, ends in CR LF. The loop moves on from
// one line end to the next and has no branch for a line without one.
inline std::vector<std::string> BuiltInLines(const char* name) {
    std::ifstream in(std::filesystem::path(KOLVAR_LISTS_DIR) / (std::string(name) + ".txt"),
                     std::ios::binary);
    // Binary mode keeps the CR LF pairs on platforms that would otherwise translate them.
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string all = ss.str();
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = all.find("\r\n", at);
        lines.push_back(all.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// The inverse of BuiltInLines: the last line gets its CR LF back as well.
inline std::string JoinLines(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines)
        s += l + "\r\n";
    return s;
}

inline std::vector<TDamagedList> DamagedLists() {
    std::vector<TDamagedList> cases;
    // Drops 13 bytes from the file: the final CR LF and 11 characters before it. The last line
    // must be longer than 11 characters, so that a piece of it remains to be shown.
    const auto cutLast = [&](const char* name) {
        const auto lines = BuiltInLines(name);
        const std::string bytes = JoinLines(lines);
        const TListSpec& spec = *FindListSpec(name);
        // The same 11 characters go here, without the 2 for the line end, since lines hold none.
        // The details show at most the first 60 bytes of what is left.
        const std::string last = lines.back().substr(0, lines.back().size() - 11);
        cases.push_back(
            {std::string(name) + ": cut inside the last line", &spec,
             static_cast<int>(lines.size()), bytes.substr(0, bytes.size() - 13),
             "Het bestand " + std::string(spec.FileName) +
                 " lijkt afgebroken: de laatste regel heeft geen regeleinde. Zo ziet "
                 "een download eruit die te vroeg stopte.",
             "Laatste regel: Regel " + std::to_string(lines.size()) + ": " + last.substr(0, 60),
             ""});
    };
    // Changes field `field` of the first line from line 101 on that `pick`s.
    const auto change = [&](const char* name, const std::string& what, char separator,
                            const std::function<bool(const std::string&)>& pick,
                            const std::function<std::string(std::vector<std::string>)>& edit,
                            const std::string& reason) {
        auto lines = BuiltInLines(name);
        std::size_t i = 100;
        while (!pick(lines[i]))
            ++i;
        std::vector<std::string> fields;
        // getline reports no empty field after a final separator. The extra one makes it count:
        // "a;b;" becomes "a;b;;" and gives three fields, while "a;b" still gives two.
        std::stringstream ss(lines[i] + separator);
        for (std::string f; std::getline(ss, f, separator);)
            fields.push_back(f);
        lines[i] = edit(fields);
        const TListSpec& spec = *FindListSpec(name);
        const int number = static_cast<int>(i) + 1;
        // The expected details quote the line after the edit, as the reader of the file meets it.
        cases.push_back({std::string(name) + ": " + what, &spec, number, JoinLines(lines),
                         "Het bestand " + std::string(spec.FileName) +
                             " kan niet worden gebruikt: regel " + std::to_string(number) +
                             " is beschadigd.",
                         "Regel " + std::to_string(number) + ": " + lines[i].substr(0, 60),
                         " (" + reason + ")"});
    };
    // Joins the first n fields, or all of them if there are fewer, without a separator at the end.
    // Two fields of "a;b;c" give "a;b", so the line really has 2 fields.
    const auto join = [](const std::vector<std::string>& f, std::size_t n, char separator) {
        std::string s;
        for (std::size_t i = 0; i < n && i < f.size(); ++i)
            s += (i ? std::string(1, separator) : std::string()) + f[i];
        return s;
    };
    const auto set = [&](std::size_t field, const std::string& value, char separator) {
        // Captures by copy, because field and separator are parameters that are gone once set
        // returns. Fields count from 1, and the picked line must have the one named.
        return [=](std::vector<std::string> f) {
            f[field - 1] = value;
            return join(f, f.size(), separator);
        };
    };
    const auto keep = [&](std::size_t n, char separator) {
        return [=](std::vector<std::string> f) { return join(f, n, separator); };
    };
    // A quoted field may hold the separator itself, and the plain split in change would cut it in
    // two.
    const auto unquoted = [](const std::string& l) { return l.find('"') == std::string::npos; };
    // "|1|" may stand anywhere in the line; the test is not tied to one field.
    const auto tier = [](const std::string& l) {
        return l.find("|1|") != std::string::npos && l.ends_with("|0");
    };
    const auto active = [](const std::string& l) {
        return GetField(l, 18, '|') == "1" && GetField(l, 5, '|') != "";
    };

    for (const char* name : {"aesc", "nlpharma", "auvprijs", "auvstaffel"})
        cutLast(name);
    // Trailing field separators count: an NL Pharma line ends in ";" (9 fields).
    change("aesc", "a price that is no amount", ';', unquoted, set(4, "abc", ';'),
           "de prijs \"abc\" is geen bedrag");
    // An empty price has a reason of its own instead of being quoted as a wrong amount.
    change("aesc", "an empty price", ';', unquoted, set(4, "", ';'), "de prijs ontbreekt");
    change("nlpharma", "a price that is no amount", ';', unquoted, set(3, "abc", ';'),
           "de prijs \"abc\" is geen bedrag");
    change("nlpharma", "an empty price", ';', unquoted, set(3, "", ';'), "de prijs ontbreekt");
    // A decimal comma counts as damage in this list, whereas AESC prices are written with one,
    // such as 20,00.
    change("auvprijs", "a price that is no amount", '|', active, set(5, "12,50", '|'),
           "de prijs \"12,50\" is geen bedrag");
    change("auvprijs", "a VAT class that is no number", '|', active, set(6, "hoog", '|'),
           "de btw-klasse \"hoog\" is geen getal");
    change("auvstaffel", "a price that is no amount", '|', tier, set(3, "abc", '|'),
           "de prijs \"abc\" is geen bedrag");
    change("auvstaffel", "a quantity that is no number", '|', tier, set(2, "10 st", '|'),
           "de hoeveelheid \"10 st\" is geen getal");
    // From here on the lines are too short. Each reason names the number of fields kept and the
    // minimum for that list, so a changed minimum must be changed here too.
    change("aesc", "a line of number and description", ';', unquoted, keep(2, ';'),
           "de regel heeft 2 velden, er zijn er minstens 7 nodig");
    change("nlpharma", "a line cut after its description", ';', unquoted, keep(2, ';'),
           "de regel heeft 2 velden, er zijn er minstens 9 nodig");
    change("auvprijs", "a line cut after its article number", '|', active, keep(8, '|'),
           "de regel heeft 8 velden, er zijn er minstens 18 nodig");
    change("auvstaffel", "a line cut after its price", '|', tier, keep(3, '|'),
           "de regel heeft 3 velden, er zijn er minstens 8 nodig");
    return cases;
}
