/*
 * Reads the lists embedded as Qt resources under :/rcdata/ and checks their raw bytes. Each
 * ListCase gives a resource name, a line count and the start of the first line, and one
 * parameterised test checks line ends, encoding and content against it. The resources must be
 * initialised before a list is opened, so the suite does that once and the separate test does it
 * for itself.
 */
#include "SupplierLists.h"

#include <QByteArray>
#include <QFile>
#include <QStringDecoder>
#include <gtest/gtest.h>

namespace {

struct ListCase {
    const char* name;
    qsizetype lines;
    const char* firstLineStart;
};

std::ostream& operator<<(std::ostream& os, const ListCase& c) {
    return os << c.name;
}

class SupplierListTest : public ::testing::TestWithParam<ListCase> {
protected:
    static void SetUpTestSuite() { InitSupplierListResources(); }

    // A failed open is only recorded here, because ASSERT macros need a void function; the
    // caller's isEmpty check then ends the case.
    static QByteArray ReadList(const char* name) {
        QFile file(QStringLiteral(":/rcdata/") + QLatin1String(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return file.readAll();
    }
};

TEST_P(SupplierListTest, HasItsLinesAsUtf8WithCrLf) {
    const ListCase& c = GetParam();
    const QByteArray data = ReadList(c.name);
    ASSERT_FALSE(data.isEmpty());

    EXPECT_FALSE(data.startsWith("\xEF\xBB\xBF")) << "byte-order mark";
    EXPECT_TRUE(data.endsWith("\r\n"));
    const qsizetype crlf = data.count("\r\n");
    // Both counts must equal the number of pairs, so a stray byte shows: "a\r\nb\n" has one pair
    // but two line feeds.
    EXPECT_EQ(data.count('\n'), crlf) << "line feed without carriage return";
    EXPECT_EQ(data.count('\r'), crlf) << "carriage return without line feed";
    EXPECT_EQ(crlf, c.lines);

    QStringDecoder utf8(QStringDecoder::Utf8);
    // Decoding runs on this conversion to QString, so hasError has nothing to report before it.
    const QString text = utf8(data);
    EXPECT_FALSE(utf8.hasError()) << "invalid UTF-8";

    EXPECT_TRUE(data.startsWith(c.firstLineStart)) << data.left(data.indexOf('\r')).constData();
}

INSTANTIATE_TEST_SUITE_P(
    EmbeddedLists, SupplierListTest,
    ::testing::Values(ListCase{"AUVPRIJS", 18031, "PRIJS|"},
                      ListCase{"AUVSTAFFEL", 516, "STAFFEL|"},
                      ListCase{"AESC", 4474,
                               "10724;Enurace-50                                     100 tabl;1;"
                               "20,33;1;02;REG NL 8125\r\n"},
                      ListCase{"NLPHARMA", 17006,
                               "9800013;Revozyn RTU 400mg/ml  50ml;27,45;1 - BTW 9% exc;"}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

TEST(SupplierListResources, InitialisingTwiceKeepsTheListsReadable) {
    InitSupplierListResources();
    InitSupplierListResources();
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/rcdata/AESC")));
    EXPECT_FALSE(QFile::exists(QStringLiteral(":/rcdata/aesc.txt")))
        << "lists are known by their alias only";
}

} // namespace
