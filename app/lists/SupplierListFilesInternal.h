#pragma once
// Shared by the lists' providers, reading and checks: one table of the lists,
// since a source is told apart by the address of its entry, and line helpers.
#include "SupplierListFiles.h"

#include "KolvarProcs.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace listfiles {

// In run order; defined once, so that every part hands out the same entries.
extern const std::vector<TListSpec> kSpecs;

inline bool Blank(const std::string& line) {
    return std::all_of(line.begin(), line.end(), [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
    });
}

std::string Sha256Hex(std::string_view bytes);

inline std::string Bar(const std::string& line, int n) {
    return GetField(line, n, '|');
}

} // namespace listfiles
