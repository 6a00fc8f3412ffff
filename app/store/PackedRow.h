#pragma once
// A row of values in one heap block: a type byte per value, then its bytes, text
// inline, small numbers short, and a text that an earlier value of the row has
// already as a reference to it. The article store holds every article of a
// source this way, a fifth of what a vector of values with its own text blocks
// takes, and copying or freeing a row is one block.
//
// @code
//   TPackedRow row = TPackedRow::Pack(values.size(), [&](size_t i) -> const TKolvarValue& {
//       return values[i];
//   });
//   std::vector<TKolvarValue> back;
//   row.Unpack(back);   // reuses what back holds
// @endcode

#include "kolvardatabase.h"

#include <cstddef>
#include <memory>
#include <vector>

class TPackedRow {
public:
    TPackedRow() = default;
    TPackedRow(TPackedRow&&) noexcept = default;
    TPackedRow& operator=(TPackedRow&&) noexcept = default;

    // The count values get(0) .. get(count - 1), each a const TKolvarValue&.
    template <class Get> static TPackedRow Pack(std::size_t count, Get&& get) {
        std::size_t size = kHeader;
        for (std::size_t i = 0; i < count; ++i)
            size += SameText(get, i) >= 0 ? 2 : PackedSize(get(i));
        TPackedRow row(count, size);
        unsigned char* p = row.FData.get() + kHeader;
        for (std::size_t i = 0; i < count; ++i) {
            const int same = SameText(get, i);
            p = same >= 0 ? WriteSameText(p, same) : Write(p, get(i));
        }
        return row;
    }

    bool Empty() const { return !FData; }
    std::size_t Count() const;
    // Sets into to the values; text of the same column reuses its block.
    void Unpack(std::vector<TKolvarValue>& into) const;
    std::vector<TKolvarValue> Unpack() const;

private:
    static constexpr std::size_t kHeader = 2; // the number of values
    TPackedRow(std::size_t count, std::size_t size);
    // The first earlier value with the same text, when a reference is shorter.
    template <class Get> static int SameText(Get& get, std::size_t i) {
        const auto* s = std::get_if<std::string>(&get(i));
        if (!s || s->size() < 2)
            return -1;
        for (std::size_t j = 0; j < i && j < 256; ++j) {
            const auto* t = std::get_if<std::string>(&get(j));
            if (t && *t == *s)
                return static_cast<int>(j);
        }
        return -1;
    }
    static std::size_t PackedSize(const TKolvarValue& v);
    static unsigned char* WriteSameText(unsigned char* p, int earlier);
    static unsigned char* Write(unsigned char* p, const TKolvarValue& v);

    std::unique_ptr<unsigned char[]> FData;
};
