#pragma once
// A row of values in one heap block: a type byte per value, then its bytes, text
// inline. The article store holds every article of a source this way, a fifth
// of what a vector of values with its own text blocks takes, and copying or
// freeing a row is one block.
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
            size += PackedSize(get(i));
        TPackedRow row(count, size);
        unsigned char* p = row.FData.get() + kHeader;
        for (std::size_t i = 0; i < count; ++i)
            p = Write(p, get(i));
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
    static std::size_t PackedSize(const TKolvarValue& v);
    static unsigned char* Write(unsigned char* p, const TKolvarValue& v);

    std::unique_ptr<unsigned char[]> FData;
};
