// A packed row gives back every value as it went in, whatever its kind and size,
// at the edges of the short forms too.

#include "PackedRow.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// Rows of mixed values are packed and unpacked here, and the result is compared with what went in.
// This helper feeds a vector to the packer through a callback that returns references to its
// elements, and the tests then read the row back either as a new vector or into an existing one.
// The cases cover the limits of each kind, repeated texts, and targets that already hold other
// values.
TPackedRow PackAll(const std::vector<TKolvarValue>& values) {
    return TPackedRow::Pack(values.size(),
                            [&](std::size_t i) -> const TKolvarValue& { return values[i]; });
}

} // namespace

TEST(PackedRow, GivesBackEveryKindOfValue) {
    using I = std::int64_t;
    // Values sit in pairs on both sides of a size limit: 127 and 128 or -128 and -129 for one
    // signed byte, the 32-bit limits and one beyond, and texts of 255 and 256 bytes. 70000 is more
    // than a 16-bit length can hold. The text with the nul has length 11: 3 + 1 + 6 characters
    // plus the literal's own terminator, so it also ends in a nul and fails if handled as a C
    // string.
    const std::vector<TKolvarValue> values = {
        std::monostate{},
        I{0},
        I{-1},
        I{127},
        I{128},
        I{-128},
        I{-129},
        I{std::numeric_limits<std::int32_t>::max()},
        I{std::numeric_limits<std::int32_t>::min()},
        I{std::numeric_limits<std::int32_t>::max()} + 1,
        I{std::numeric_limits<std::int32_t>::min()} - 1,
        std::numeric_limits<I>::max(),
        std::numeric_limits<I>::min(),
        0.1,
        -1e300,
        std::string(),
        std::string("Amoxicilline 500 mg tablet, doos à 100 stuks"),
        std::string("nul\0midden", 11),
        std::string(255, 'a'),
        std::string(256, 'b'),
        std::string(70000, 'c'),
        TCurrency::FromRaw(-123456789),
        TCurrency::FromRaw(std::numeric_limits<std::int32_t>::min()),
        TCurrency::FromRaw(I{std::numeric_limits<std::int32_t>::max()} + 1),
        TCurrency::FromRaw(std::numeric_limits<I>::max()),
        TKolvarDateTime(std::chrono::microseconds(-1)),
        TKolvarDateTime(std::chrono::microseconds(1'765'843'200'123'400)),
    };
    const TPackedRow row = PackAll(values);
    EXPECT_EQ(row.Count(), values.size());
    const std::vector<TKolvarValue> back = row.Unpack();
    // Stops here on a wrong count, since the loop below indexes both vectors by the size of the
    // first.
    ASSERT_EQ(back.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Comparing the kind separately tells a value that came back as another type from one with
        // the wrong content.
        EXPECT_EQ(back[i].index(), values[i].index()) << "value " << i;
        EXPECT_TRUE(back[i] == values[i]) << "value " << i;
    }
}

TEST(PackedRow, RepeatedTextsComeBackWhereverTheyStand) {
    // A text repeated in the row is kept once; past the 256th value it is kept again.
    std::vector<TKolvarValue> values(300, std::string("Hondenbrokken 10 kg"));
    values[1] = std::string("x");
    values[2] = std::string("x");
    values[3] = std::string();
    values[4] = std::string();
    values[5] = std::int64_t{7};
    // The trailing space makes this 20 bytes against 19, so it must not be taken for a repeat of
    // the text around it.
    values[6] = std::string("Hondenbrokken 10 kg ");
    values[299] = std::string("laatste");
    const TPackedRow row = PackAll(values);
    // The target starts with 2 long texts for a row of 300, so unpacking has to grow it as well as
    // replace what it held.
    std::vector<TKolvarValue> back(2, std::string(50, 'o'));
    row.Unpack(back);
    EXPECT_TRUE(back == values);
}

TEST(PackedRow, UnpacksOverWhateverTheTargetHeld) {
    const std::vector<TKolvarValue> values = {std::string("kort"), std::monostate{},
                                              std::int64_t{7}, std::string(40, 'x')};
    const TPackedRow row = PackAll(values);
    const struct {
        const char* name;
        std::vector<TKolvarValue> before;
    } cases[] = {
        {"empty", {}},
        {"longer",
         {std::string(100, 'z'), std::string("iets"), 1.5, std::int64_t{1}, std::monostate{},
          std::string("te veel")}},
        {"other kinds",
         {std::int64_t{3}, std::string(30, 'q'), std::string("tekst"), TCurrency::FromRaw(5)}},
    };
    for (const auto& c : cases) {
        // Works on a copy because the cases are const. Afterwards the target must equal the row
        // exactly: the six-value case has to lose its last two, and the empty one has to gain
        // four.
        std::vector<TKolvarValue> into = c.before;
        row.Unpack(into);
        EXPECT_TRUE(into == values) << c.name;
    }

    // An empty row and one never packed.
    std::vector<TKolvarValue> into = {std::int64_t{1}};
    PackAll({}).Unpack(into);
    EXPECT_TRUE(into.empty());
    const TPackedRow none;
    EXPECT_TRUE(none.Empty());
    EXPECT_EQ(none.Count(), 0u);
    EXPECT_TRUE(none.Unpack().empty());
}
