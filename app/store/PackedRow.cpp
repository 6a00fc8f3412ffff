/*
 * Packs a row of typed values into one block of bytes and reads it back. Pack first adds up what
 * each value takes, by PackedSize or two bytes for a repeated text, then allocates that much and
 * has Write or WriteSameText fill it after the two-byte count. Unpack walks the block from front
 * to back on the type bytes alone, as no offsets are kept. PackedSize, Write and Unpack must
 * therefore agree on the form of each value: a form changed in one of them alone overruns the
 * block or misreads the rest of the row.
 */
#include "PackedRow.h"

#include "KolvarErrors.h"

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

namespace {

// The type byte: the kind of value, and for the common small ones a shorter form.
enum : unsigned char {
    kNull,
    kInt64,
    kDouble,
    kText,
    kCurrency,
    kDateTime,
    kInt32,      // a whole number that fits in 4 bytes
    kShortText,  // text of at most 255 bytes: one length byte
    kInt8,       // a whole number that fits in 1 byte
    kCurrency32, // an amount whose count of ten-thousandths fits in 4 bytes
    kSameText,   // the text of an earlier value of the row: its place
};

// Both ends of T count: for one byte -128 and 127 fit, 128 does not.
template <class T> bool Fits(std::int64_t n) {
    return n >= std::numeric_limits<T>::min() && n <= std::numeric_limits<T>::max();
}

// The type of v sets how many bytes are written, so callers cast to the stored width first. memcpy
// is used because a value can start at an odd address in the block.
template <class T> unsigned char* Put(unsigned char* p, T v) {
    std::memcpy(p, &v, sizeof v);
    return p + sizeof v;
}

// Moves p past the value, so T must have the width that Put wrote.
template <class T> T Get(const unsigned char*& p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    p += sizeof v;
    return v;
}

} // namespace

TPackedRow::TPackedRow(std::size_t count, std::size_t size)
    : FData(std::make_unique_for_overwrite<unsigned char[]>(size)) {
    // The count is stored in two bytes: 65535 values fit, one more would wrap to 0.
    KolvarAssert(count <= std::numeric_limits<std::uint16_t>::max(), "TPackedRow",
                 ".Pack: te veel waarden.");
    Put(FData.get(), static_cast<std::uint16_t>(count));
}

std::size_t TPackedRow::Count() const {
    if (!FData)
        return 0;
    const unsigned char* p = FData.get();
    return Get<std::uint16_t>(p);
}

// The cases are the places of the types in TKolvarValue, here and in Write; a type moved there
// changes what both do.
std::size_t TPackedRow::PackedSize(const TKolvarValue& v) {
    switch (v.index()) {
    case 0:
        return 1;
    case 1: {
        const std::int64_t n = std::get<std::int64_t>(v);
        // 100 takes 2 bytes, 200 takes 5 and 3000000000 takes 9.
        return Fits<std::int8_t>(n) ? 1 + 1 : Fits<std::int32_t>(n) ? 1 + 4 : 1 + 8;
    }
    case 3: {
        const std::size_t n = std::get<std::string>(v).size();
        KolvarAssert(n <= std::numeric_limits<std::uint32_t>::max(), "TPackedRow",
                     ".Pack: tekst te lang.");
        return n <= 255 ? 1 + 1 + n : 1 + 4 + n;
    }
    case 4:
        // Raw counts ten-thousandths: 12.50 is 125000 and takes 5 bytes; above 214748.3647 an
        // amount takes 9.
        return Fits<std::int32_t>(std::get<TCurrency>(v).Raw) ? 1 + 4 : 1 + 8;
    default: // double, date and time: 8 bytes each
        return 1 + 8;
    }
}

unsigned char* TPackedRow::Write(unsigned char* p, const TKolvarValue& v) {
    switch (v.index()) {
    case 0:
        *p++ = kNull;
        break;
    case 1: {
        const std::int64_t n = std::get<std::int64_t>(v);
        if (Fits<std::int8_t>(n)) {
            *p++ = kInt8;
            p = Put(p, static_cast<std::int8_t>(n));
        } else if (Fits<std::int32_t>(n)) {
            *p++ = kInt32;
            p = Put(p, static_cast<std::int32_t>(n));
        } else {
            *p++ = kInt64;
            p = Put(p, n);
        }
        break;
    }
    case 2:
        *p++ = kDouble;
        p = Put(p, std::get<double>(v));
        break;
    case 3: {
        const std::string& s = std::get<std::string>(v);
        if (s.size() <= 255) {
            *p++ = kShortText;
            *p++ = static_cast<unsigned char>(s.size());
        } else {
            *p++ = kText;
            p = Put(p, static_cast<std::uint32_t>(s.size()));
        }
        if (!s.empty())
            std::memcpy(p, s.data(), s.size());
        p += s.size();
        break;
    }
    case 4: {
        const std::int64_t raw = std::get<TCurrency>(v).Raw;
        if (Fits<std::int32_t>(raw)) {
            *p++ = kCurrency32;
            p = Put(p, static_cast<std::int32_t>(raw));
        } else {
            *p++ = kCurrency;
            p = Put(p, raw);
        }
        break;
    }
    case 5:
        *p++ = kDateTime;
        // Unpack reads this count back as microseconds, so the ticks of TKolvarDateTime must be of
        // that size.
        p = Put(p,
                static_cast<std::int64_t>(std::get<TKolvarDateTime>(v).time_since_epoch().count()));
        break;
    }
    return p;
}

// The place is one byte, which is why SameText looks no further than the first 256 values.
unsigned char* TPackedRow::WriteSameText(unsigned char* p, int earlier) {
    *p++ = kSameText;
    *p++ = static_cast<unsigned char>(earlier);
    return p;
}

void TPackedRow::Unpack(std::vector<TKolvarValue>& into) const {
    const std::size_t count = Count();
    into.resize(count);
    if (!FData)
        return;
    const unsigned char* p = FData.get() + kHeader;
    for (std::size_t i = 0; i < count; ++i) {
        TKolvarValue& v = into[i];
        switch (*p++) {
        case kNull:
            v = std::monostate{};
            break;
        case kInt8:
            v = std::int64_t{Get<std::int8_t>(p)};
            break;
        case kInt32:
            v = std::int64_t{Get<std::int32_t>(p)};
            break;
        case kInt64:
            v = Get<std::int64_t>(p);
            break;
        case kDouble:
            v = Get<double>(p);
            break;
        case kShortText: {
            const std::size_t n = *p++;
            KolvarAssignText(v, p, n);
            p += n;
            break;
        }
        case kText: {
            const std::size_t n = Get<std::uint32_t>(p);
            KolvarAssignText(v, p, n);
            p += n;
            break;
        }
        case kCurrency:
            v = TCurrency::FromRaw(Get<std::int64_t>(p));
            break;
        case kCurrency32:
            v = TCurrency::FromRaw(Get<std::int32_t>(p));
            break;
        case kSameText: {
            // The place is that of a value already unpacked in this call: SameText gives the first
            // value with that text, and that one was written in full.
            const std::string& earlier = std::get<std::string>(into[*p++]);
            KolvarAssignText(v, earlier.data(), earlier.size());
            break;
        }
        case kDateTime:
            v = TKolvarDateTime(std::chrono::microseconds(Get<std::int64_t>(p)));
            break;
        }
    }
}

std::vector<TKolvarValue> TPackedRow::Unpack() const {
    std::vector<TKolvarValue> values;
    Unpack(values);
    return values;
}
