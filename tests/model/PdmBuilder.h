/*
 * Turns chained calls into the text of a PDM file. Each record method maps zero-based line numbers
 * within a record to values and hands them to Add, which fills up the fixed record length and
 * appends the lines to the record's section. Text then wraps the sections in their markers, in the
 * order in which they were first used. Ids are not checked against each other, so tests can refer
 * to objects that do not exist.
 */
#pragma once
// Writes small design files for the import tests: each record is given as the
// values of the lines the import reads; all other lines are filler.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

class PdmBuilder {
public:
    using Values = std::map<int, std::string>;

    PdmBuilder& Table(int id, const std::string& name, const std::string& description) {
        return Add("AMCTABL", 22, {{2, S(id)}, {4, name}, {5, description}});
    }
    // An empty description is replaced by the name, so this method cannot write a column with an
    // empty description unless the name is empty too.
    PdmBuilder& Column(int id, int table, const std::string& name, const std::string& type,
                       int size = 0, int decimals = 0, int required = 0, int position = 1,
                       const std::string& description = "") {
        return Add("AMCCOLN", 35,
                   {{2, S(id)},
                    {3, name},
                    {4, description.empty() ? name : description},
                    {8, S(table)},
                    {10, type},
                    {11, S(size)},
                    {12, S(decimals)},
                    {28, S(required)},
                    {34, S(position)}});
    }
    PdmBuilder& Index(int id, int table, const std::string& name, int primary, int unique) {
        return Add("AMCINDX", 17,
                   {{2, S(id)}, {3, name}, {5, S(table)}, {9, S(primary)}, {11, S(unique)}});
    }
    PdmBuilder& IndexColumn(int index, int column, int ascending = 1) {
        return Add("AMCCIDX", 7, {{3, S(index)}, {4, S(column)}, {5, S(ascending)}});
    }
    PdmBuilder& Reference(int id, int parent, int child, int integrity) {
        return Add("AMCREFR", 21, {{2, S(id)}, {8, S(parent)}, {9, S(child)}, {11, S(integrity)}});
    }
    PdmBuilder& Join(int reference, int join) {
        return Add("AMCCREF", 6, {{3, S(reference)}, {4, S(join)}});
    }
    // The first argument is the join id given as second argument to Join, not the id of the
    // reference.
    PdmBuilder& JoinColumns(int join, int childColumn, int parentColumn) {
        return Add("AMCCCOL", 5, {{2, S(join)}, {3, S(childColumn)}, {4, S(parentColumn)}});
    }
    // Raw lines before the sections.
    PdmBuilder& Preamble(const std::string& text) {
        // No line end is added, so the text must bring its own.
        FPreamble += text;
        return *this;
    }

    std::string Text() const {
        std::string out = FPreamble;
        for (const auto& name : FOrder) {
            out += "/BEGIN_TABLE " + name + "\r\n/FIELD X\r\n/BEGIN_DATA\r\n";
            for (const auto& line : FSections.at(name))
                out += line + "\r\n";
            out += "/END_TABLE\r\n";
        }
        return out;
    }

    std::string Write(const std::filesystem::path& path) const { return WriteText(path, Text()); }

    static std::string WriteText(const std::filesystem::path& path, const std::string& text) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the path is returned. Binary mode keeps the CRLF line ends on any platform.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

private:
    static std::string S(int v) { return std::to_string(v); }

    // Lines without a value become 1 for the first line and 0 for the others: Join(41, 51) gives
    // 1, 0, 0, 41, 51, 0. A value at or beyond the given length would not be written.
    PdmBuilder& Add(const std::string& section, int lines, const Values& values) {
        // Has to come before the lookup below, which creates the section and would hide that it is
        // new.
        if (!FSections.count(section))
            FOrder.push_back(section);
        auto& out = FSections[section];
        for (int i = 0; i < lines; ++i) {
            auto it = values.find(i);
            out.push_back(it != values.end() ? it->second : (i == 0 ? "1" : "0"));
        }
        return *this;
    }

    std::string FPreamble;
    // The map sorts by name, so the order of first use is kept here.
    std::vector<std::string> FOrder;
    std::map<std::string, std::vector<std::string>> FSections;
};
