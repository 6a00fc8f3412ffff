// The plain words for the server's code of a refused row. The codes are written
// out here as the server sends them, so a wrong entry in the table of codes shows.

#include "ArticleStore.h"

#include <gtest/gtest.h>

namespace {

TEST(RefusalReason, EveryKnownCodeAndAnUnknownOne) {
    const char* const inUse = "een artikel dat op een andere werkplek wordt bewerkt";
    const char* const tooLarge = "een waarde is te lang of te groot voor de kolom";
    const struct {
        std::int64_t code;
        std::string reason;
    } cases[] = {
        {335544345, inUse}, // lock conflict
        {335544336, inUse}, // deadlock
        {335544451, inUse}, // update conflict
        {335544878, inUse}, // concurrent transaction
        {335544558, "de database weigert een waarde (controleregel van de tabel)"},
        {335544466, "verwijst naar een rij die in de database niet bestaat"},
        {335544838, "verwijst naar een rij die in de database niet bestaat"},
        {335544347, "een verplichte kolom is leeg"},
        {335545081, "een verplichte kolom is leeg"},
        {335544665, "deze sleutel bestaat al in de database"},
        {335544349, "deze sleutel bestaat al in de database"},
        {335544321, tooLarge},
        {335544914, tooLarge},
        {335544517, "geweigerd door een controle (trigger) van de database"},
        {335544352, "de database weigert de regel (foutcode 335544352)"},
        {-803, "de database weigert de regel (foutcode -803)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TArticleStore::RefusalReason(c.code), c.reason) << c.code;
}

} // namespace
