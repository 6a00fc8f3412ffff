#pragma once
// How a change list holds its records and their text, for its own sources: the
// list itself and the file written from it read the same records.
#include "ChangeList.h"

#include "KolvarErrors.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace changelist {

// A price the record does not have.
inline constexpr std::int64_t kNone = std::numeric_limits<std::int64_t>::min();

inline std::int64_t Raw(const std::optional<TCurrency>& v) {
    return v ? v->Raw : kNone;
}

inline std::optional<double> SaleChange(std::int64_t oud, std::int64_t nieuw) {
    if (oud == kNone || nieuw == kNone || oud == 0)
        return std::nullopt;
    return static_cast<double>(nieuw - oud) * 100.0 / static_cast<double>(oud);
}

} // namespace changelist

struct TChangeList::TRecord {
    std::int64_t InkoopOud, InkoopNieuw, VerkoopOud, VerkoopNieuw; // kNone: no value
    std::uint64_t Kolommen;                                        // places in FTables[Table]
    std::int32_t Bron, Nummer;
    std::uint32_t Omschrijving; // place in FText
    TChangeKind Kind;
    bool Eigen : 1;
    bool AgainstRun : 1; // held against the article before the run
    std::uint16_t Table;
};

struct TChangeList::TPrices {
    std::int64_t InkoopOud, InkoopNieuw, VerkoopOud, VerkoopNieuw; // kNone: no value
    bool Changed() const { return InkoopOud != InkoopNieuw || VerkoopOud != VerkoopNieuw; }
};

// Texts one after the other in blocks that never move, each behind its length
// (7 bits a byte, the last byte below 128). A place is the block in the upper
// half and the offset in it in the lower; a text too long for a block gets one
// of its own.
class TChangeList::TTextStore {
public:
    std::uint32_t Add(std::string_view s) {
        unsigned char length[10];
        std::size_t n = 0;
        for (std::size_t v = s.size();; v >>= 7) {
            length[n++] = static_cast<unsigned char>(v < 128 ? v : (v & 127) | 128);
            if (v < 128)
                break;
        }
        const std::size_t need = n + s.size();
        std::size_t block, at;
        if (need > kBlock) {
            block = NewBlock(need);
            at = 0;
        } else {
            if (FUsed + need > kBlock) {
                FCurrent = NewBlock(kBlock);
                FUsed = 0;
            }
            block = FCurrent;
            at = FUsed;
            FUsed += need;
        }
        char* p = FBlocks[block].get() + at;
        std::memcpy(p, length, n);
        std::memcpy(p + n, s.data(), s.size());
        return static_cast<std::uint32_t>(block << 16 | at);
    }

    std::string_view At(std::uint32_t place) const {
        const auto* p =
            reinterpret_cast<const unsigned char*>(FBlocks[place >> 16].get() + (place & 0xFFFF));
        std::size_t size = 0;
        for (int shift = 0;; shift += 7) {
            const unsigned char b = *p++;
            size |= static_cast<std::size_t>(b & 127) << shift;
            if (b < 128)
                break;
        }
        return {reinterpret_cast<const char*>(p), size};
    }

private:
    static constexpr std::size_t kBlock = std::size_t{1} << 16;

    std::size_t NewBlock(std::size_t size) {
        if (FBlocks.size() > 0xFFFF)
            throw EKolvarexception("De wijzigingenlijst is te groot.");
        FBlocks.push_back(std::make_unique_for_overwrite<char[]>(size));
        return FBlocks.size() - 1;
    }

    std::vector<std::unique_ptr<char[]>> FBlocks;
    std::size_t FCurrent = 0;
    std::size_t FUsed = kBlock; // the first text opens a block
};
