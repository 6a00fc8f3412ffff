// The digest of the standard's own examples, and the same digest however the
// bytes are handed over.

#include "KolvarSha256.h"

#include <gtest/gtest.h>

#include <string>

TEST(KolvarSha256, GivesTheStandardsDigestsInWholeAndInParts) {
    EXPECT_EQ(TKolvarSha256::Hex(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(TKolvarSha256::Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    std::string million(1000000, 'a');
    const std::string expected = "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0";
    EXPECT_EQ(TKolvarSha256::Hex(million), expected);
    TKolvarSha256 parts;
    for (std::size_t at = 0; at < million.size(); at += 333)
        parts.Add(std::string_view(million).substr(at, 333));
    EXPECT_EQ(parts.HexResult(), expected);
}
