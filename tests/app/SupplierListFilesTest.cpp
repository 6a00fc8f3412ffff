// Supplier lists read from files: decoding as suppliers send them, the refusals,
// the checks a file must pass, the expiry count, and a folder of lists.

#include "SupplierListFiles.h"
#include "DamagedLists.h"
#include "KolvarProcs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <set>

namespace fs = std::filesystem;

namespace {

// Holds one subfolder for each situation a test needs, such as "truncated" or "bom-lf"; the list
// inside keeps the name a supplier's file would have. kBuiltIn below holds the four lists as plain
// files, which the tests compare with the embedded copies.
const fs::path kFixtures = KOLVAR_TEST_LISTS;
const fs::path kBuiltIn = KOLVAR_LISTS_DIR;

// The result of the lookup is dereferenced unchecked, so the name must be one of the known lists,
// such as "aesc" or "auvprijs".
const TListSpec& Spec(const char* name) {
    return *FindListSpec(name);
}

// The file is looked up in the folder instead of being opened under a fixed path, so its letter
// case on disk may differ from the name in the spec. A refusal by ReadListFile passes through as
// EListRefused, which the test of binary files relies on.
TListSource FromFixture(const char* folder, const char* name) {
    const TListSpec& spec = Spec(name);
    const auto file = FindListFile(kFixtures / folder, spec);
    EXPECT_TRUE(file) << folder << "/" << name;
    return ReadListFile(spec, *file);
}

// A folder of its own for one test, removed with everything in it when the test leaves its scope,
// also after a failed ASSERT. Two random numbers in the name keep test processes that run side by
// side apart.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        Path = fs::temp_directory_path() / ("lists-" + std::to_string(rd()) + std::to_string(rd()));
        fs::create_directories(Path);
    }
    ~TempDir() {
        // With an error code a file system error is not thrown; an exception that left the
        // destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(Path, ec);
    }
    fs::path Path;
};

// Used as the text of a failed expectation. GoogleTest evaluates what is streamed only on failure,
// so the second CheckListFormat call in those lines costs nothing when the test passes.
std::string Problem(const std::optional<TListProblem>& p) {
    return p ? p->Message + "\n" + p->Details : "(none)";
}

} // namespace

TEST(SupplierListFiles, DecodesTheWaysSuppliersWriteText) {
    // The bytes are what a file would hold, the expected lines are always UTF-8. The literal with
    // the byte-order mark is split because a hex escape takes in every hex digit after it: "\xBF"
    // followed directly by "caf" would be read as one number. The bytes 80, 93 and 94 tell
    // Windows-1252 from Latin-1, which has control characters there instead of the euro sign and
    // curly quotes.
    const struct {
        const char* what;
        std::string bytes;
        std::vector<std::string> lines;
        const char* encoding;
    } cases[] = {
        {"CR LF", "a;1\r\nb;2\r\n", {"a;1", "b;2"}, "UTF-8"},
        {"LF, last line without end", "a;1\nb;2", {"a;1", "b;2"}, "UTF-8"},
        {"empty lines at the end", "a;1\r\n\r\n  \r\n\n", {"a;1"}, "UTF-8"},
        {"empty line inside stays", "a;1\r\n\r\nb;2\r\n", {"a;1", "", "b;2"}, "UTF-8"},
        {"byte-order mark",
         "\xEF\xBB\xBF"
         "caf\xC3\xA9\r\n",
         {"caf\xC3\xA9"},
         "UTF-8 met BOM"},
        {"Windows-1252",
         "caf\xE9 10\xB0 \x80 \x93x\x94",
         {"caf\xC3\xA9 10\xC2\xB0 \xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D"},
         "Windows-1252"},
        // One stray byte makes the whole file Windows-1252, valid pairs included.
        {"mixed", "\xC3\xA9\r\n\xE9\r\n", {"\xC3\x83\xC2\xA9", "\xC3\xA9"}, "Windows-1252"},
        {"nothing", "", {}, "UTF-8"},
    };
    for (const auto& c : cases) {
        // Filled by DecodeListText through its last argument, beside the lines it returns.
        std::string encoding;
        EXPECT_EQ(DecodeListText(c.bytes, "x.txt", &encoding), c.lines) << c.what;
        EXPECT_EQ(encoding, c.encoding) << c.what;
    }
}

TEST(SupplierListFiles, ReadsWindows1252AndUtf8WithBomFromFiles) {
    const TListSource w = FromFixture("win1252", "aesc");
    EXPECT_EQ(w.Encoding, "Windows-1252");
    // Fatal, unlike the expectations around it, because the lines below index into the vector.
    ASSERT_EQ(w.Lines.size(), 5u);
    // The literal is split before the C, which would otherwise be read as a third hex digit of the
    // escape for the degree sign.
    EXPECT_TRUE(w.Lines[1].starts_with("10728;Oorpunch \xC3\xA9 10\xC2\xB0"
                                       "C "))
        << w.Lines[1];
    EXPECT_TRUE(w.Lines[3].starts_with("10758;Cr\xC3\xA8me n-15 ")) << w.Lines[3];
    EXPECT_FALSE(CheckListFormat(w)) << Problem(CheckListFormat(w));

    const TListSource b = FromFixture("bom-lf", "nlpharma");
    EXPECT_EQ(b.Encoding, "UTF-8 met BOM");
    ASSERT_EQ(b.Lines.size(), 4u); // the empty lines at the end are dropped
    EXPECT_TRUE(b.Lines[0].starts_with("9800013;Revozyn"));
    EXPECT_NE(b.Lines[2].find("1 st \xC3\xA9\xC2\xB0;10,72;"), std::string::npos) << b.Lines[2];
    EXPECT_FALSE(CheckListFormat(b)) << Problem(CheckListFormat(b));
    // The size is that of the file on disk, so it includes the byte-order mark and the empty lines
    // that are gone from Lines.
    EXPECT_EQ(b.Size, fs::file_size(kFixtures / "bom-lf" / "nlpharma.txt"));
    // SHA-256 gives 32 bytes, written as two hex digits each.
    EXPECT_EQ(b.Sha256.size(), 64u);

    // LF ends.
    const TListSource lf = FromFixture("bom-lf", "aesc");
    const auto built = EmbeddedList(Spec("aesc")).Lines;
    // The fixture holds the first three lines of the built-in list with bare LF ends, so equality
    // shows that the kind of line end leaves no trace in the lines.
    EXPECT_EQ(lf.Lines, std::vector<std::string>(built.begin(), built.begin() + 3));
}

// These refusals come from reading, before CheckListFormat has a say: ReadListFile throws
// EListRefused, whose Problem has the same message and details that the format check returns.
TEST(SupplierListFiles, RefusesBinaryAndOversizedFiles) {
    try {
        // The result is not needed, only the throw. If nothing is thrown, FAIL reports it and
        // leaves the test.
        FromFixture("binary", "aesc");
        FAIL() << "a file with NUL bytes was read";
    } catch (const EListRefused& e) {
        EXPECT_EQ(e.Problem.Message, "Het bestand aesc.txt is geen tekstbestand: er staan "
                                     "NUL-tekens in.");
        EXPECT_NE(e.Problem.Details.find("byte 14 van 293."), std::string::npos)
            << e.Problem.Details;
        EXPECT_NE(e.Problem.Details.find((kFixtures / "binary").string()), std::string::npos);
    }

    TempDir dir;
    const fs::path big = dir.Path / "nlpharma.txt";
    std::ofstream(big) << "x";
    // Extends the one-byte file to 52,428,800 + 1 = 52,428,801 bytes, the number in the message
    // below, without writing that much data.
    fs::resize_file(big, kMaxListFileBytes + 1);
    try {
        ReadListFile(Spec("nlpharma"), big);
        FAIL() << "a file over 50 MiB was read";
    } catch (const EListRefused& e) {
        EXPECT_EQ(e.Problem.Message, "Het bestand nlpharma.txt is te groot: 52428801 bytes, er "
                                     "mag hoogstens 50 MiB (52.428.800 bytes) in een lijst staan.");
    }
    // Exactly the limit is read.
    fs::resize_file(big, 0);
    // The limit itself is still allowed. The spaces form a single blank line, and blank lines at
    // the end are dropped, so a successful read gives no lines at all.
    std::ofstream(big, std::ios::binary) << std::string(kMaxListFileBytes, ' ');
    EXPECT_TRUE(ReadListFile(Spec("nlpharma"), big).Lines.empty());
}

// Reads each list twice, from its file and from the embedded copy, and expects the same outcome.
// The digest is compared besides the lines because CR LF and LF decode to the same lines, so equal
// lines do not prove equal files.
TEST(SupplierListFiles, TheBuiltInListsPassTheChecksAsFiles) {
    for (const TListSpec& spec : SupplierListSpecs()) {
        const TListSource file = ReadListFile(spec, kBuiltIn / spec.FileName);
        const TListSource built = EmbeddedList(spec);
        EXPECT_EQ(file.Lines, built.Lines) << spec.FileName;
        EXPECT_EQ(file.Sha256, built.Sha256) << spec.FileName;
        EXPECT_FALSE(CheckListFormat(file)) << Problem(CheckListFormat(file));
    }
    // So does a month with every NL Pharma price raised.
    const TListSource raised = FromFixture("nlpharma-plus10", "nlpharma");
    EXPECT_FALSE(CheckListFormat(raised)) << Problem(CheckListFormat(raised));
}

TEST(SupplierListFiles, StopsWrongOrIncompleteFiles) {
    const struct {
        const char* folder;
        const char* list;
        const char* message;
        std::vector<const char*> details;
    } cases[] = {
        {"empty",
         "auvstaffel",
         "Het bestand auvstaffel.txt is leeg: er staat geen enkele regel in.",
         {"Bestand: "}},
        {"header-count",
         "auvprijs",
         "De kopregel van auvprijs.txt klopt niet met de regels van het bestand: de kop noemt 6 "
         "regels, het bestand heeft er 5. Is het bestand volledig?",
         {"Regel 1: PRIJS|8719113000006|202502|", "Laatste regel: Regel 6: "}},
        {"wrong-name",
         "aesc",
         "Het bestand aesc.txt is geen goede Aesculaap-prijslijst: 9 van de 9 regels (100,0 %) "
         "zijn niet te lezen; hoogstens 2 % mag dat zijn. Het bestand lijkt een "
         "Covetrus-prijslijst (auvprijs.txt).",
         {"Regel 1: PRIJS|", "Regel 2: CORTICALISSCHROEF", "Regel 3: BLOEDBUIS",
          "(de regel heeft 1 veld, er zijn er minstens 7 nodig)"}},
    };
    for (const auto& c : cases) {
        const auto p = CheckListFormat(FromFixture(c.folder, c.list));
        ASSERT_TRUE(p) << c.folder;
        EXPECT_EQ(p->Message, c.message) << c.folder;
        for (const char* d : c.details)
            EXPECT_NE(p->Details.find(d), std::string::npos) << c.folder << ": " << p->Details;
        // At most three lines are quoted, even in "wrong-name", where all 9 are unreadable.
        EXPECT_EQ(p->Details.find("Regel 4:"), std::string::npos) << p->Details;
    }
}

TEST(SupplierListFiles, ChecksTheCovetrusHeaderTotalAndKind) {
    TempDir dir;
    // Each call replaces the whole file, so the headers below are judged independently of each
    // other. It returns the problem found, or nothing when the file is accepted.
    const auto write = [&](const std::string& text) {
        std::ofstream(dir.Path / "auvstaffel.txt", std::ios::binary) << text;
        return CheckListFormat(ReadListFile(Spec("auvstaffel"), dir.Path / "auvstaffel.txt"));
    };
    // The prices of the two tiers add up to 5.13 + 4.86 = 9.99, the total that a matching header
    // must name.
    const std::string tiers = "1006993|10|5.13|1|Actieprijsstaffel|20250201|20250430|0\r\n"
                              "1006993|25|4.86|1|Actieprijsstaffel|20250201|20250430|0\r\n";
    // Shared by all headers below, which therefore differ only in their kind and total.
    const std::string tail = "|000000000|000000002|MASTER|Covetrus|EUR\r\n";
    EXPECT_FALSE(write("STAFFEL|8719113000006|202502|20250128|1|9.99" + tail + tiers));
    // One cent of difference is enough for a refusal. The file has a decimal point, the message
    // shows the amounts with a comma.
    EXPECT_EQ(write("STAFFEL|8719113000006|202502|20250128|1|10.00" + tail + tiers)->Message,
              "De kopregel van auvstaffel.txt klopt niet met de regels van het bestand: de kop "
              "noemt een totaal van 10,00, de regels tellen op tot 9,99. Is het bestand volledig?");
    // The total is right here, so the kind alone causes the refusal; the message also names the
    // list to which that kind belongs.
    EXPECT_EQ(write("PRIJS|8719113000006|202502|20250128|1|9.99" + tail + tiers)->Message,
              "De eerste regel van auvstaffel.txt is geen kopregel van een Covetrus-staffellijst "
              "(soort STAFFEL); het bestand lijkt een Covetrus-prijslijst (auvprijs.txt).");
    // Without a header the first tier is taken for one.
    EXPECT_TRUE(write(tiers)->Message.starts_with("De eerste regel van auvstaffel.txt is geen"));
}

TEST(SupplierListFiles, AFewUnreadableLinesPassMoreDoNot) {
    TempDir dir;
    // The first 100 lines of the real list serve as good lines. Reading in binary mode leaves a
    // CR, if there is one, at the end of each line, so adding the LF restores the original line
    // end.
    std::ifstream in(kBuiltIn / "aesc.txt", std::ios::binary);
    std::string line, text;
    for (int i = 0; i < 100 && std::getline(in, line); ++i)
        text += line + "\n";
    const auto check = [&](const std::string& extra) {
        std::ofstream(dir.Path / "aesc.txt", std::ios::binary) << text << extra;
        return CheckListFormat(ReadListFile(Spec("aesc"), dir.Path / "aesc.txt"));
    };
    // Lines the import counts as errors and goes on from: 2 of 102 is under 2 %, 3 of 103
    // is over.
    EXPECT_FALSE(check("x;Iets;1;12,5;1;02;REG\r\n;;1;2;1;02;REG\r\n"));
    // Three lines that are unreadable for different reasons: letters instead of an article number,
    // no number and no name, and 8 fields instead of 7. Together they are 3 / 103 = 2.9 %.
    const auto p = check("x;Iets;1;12,5;1;02;REG\r\n;;1;2;1;02;REG\r\n"
                         "12345;Iets;1;12,5;1;02;REG;extra\r\n");
    ASSERT_TRUE(p);
    EXPECT_NE(p->Message.find("3 van de 103 regels (2,9 %)"), std::string::npos) << p->Message;
    EXPECT_NE(p->Details.find("Regel 101: x;Iets;1;12,5;1;02;REG (het artikelnummer ontbreekt"),
              std::string::npos)
        << p->Details;
    EXPECT_NE(p->Details.find("Regel 103: 12345;Iets;1;12,5;1;02;REG;extra (7 velden verwacht, 8 "
                              "gevonden)"),
              std::string::npos)
        << p->Details;
    // A blank line in the middle is one such line, not a damaged one.
    EXPECT_FALSE(check("   \r\n;;1;2;1;02;REG\r\n"));
}

// Damage is judged apart from the 2 % allowed for unreadable lines: a single damaged line refuses
// the file, however long the list is.
TEST(SupplierListFiles, OneDamagedLineRefusesTheFileNamingTheLine) {
    TempDir dir;
    for (const TDamagedList& c : DamagedLists()) {
        SCOPED_TRACE(c.What);
        // The damaged text gets the file name of its own list, because message and details name
        // the file. Cases for the same list overwrite each other's file, hence the truncation.
        const fs::path file = dir.Path / c.Spec->FileName;
        std::ofstream(file, std::ios::binary | std::ios::trunc) << c.Bytes;
        const auto p = CheckListFormat(ReadListFile(*c.Spec, file));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->Message, c.Message);
        EXPECT_NE(p->Details.find("Bestand: " + file.string()), std::string::npos) << p->Details;
        EXPECT_NE(p->Details.find(c.Shown), std::string::npos) << p->Details;
        EXPECT_NE(p->Details.find(c.Reason), std::string::npos) << p->Details;
        // Whatever the rest of the file, only the damaged line is named.
        EXPECT_EQ(std::count(p->Details.begin(), p->Details.end(), '\n'), 2) << p->Details;
    }
    // A file that only lacks the line end after its last line is complete, and says
    // how to end it.
    const auto lines = BuiltInLines("nlpharma");
    std::string all = JoinLines(lines);
    // JoinLines ends each line with CR LF, so dropping two characters removes exactly the last
    // line end and leaves the text of the last line whole.
    all.resize(all.size() - 2);
    std::ofstream(dir.Path / "nlpharma.txt", std::ios::binary | std::ios::trunc) << all;
    const auto p = CheckListFormat(ReadListFile(Spec("nlpharma"), dir.Path / "nlpharma.txt"));
    ASSERT_TRUE(p);
    EXPECT_NE(p->Details.find("sluit dan de laatste regel af met een regeleinde"),
              std::string::npos);
    // A bare LF is enough to complete the file, although its other lines end in CR LF.
    std::ofstream(dir.Path / "nlpharma.txt", std::ios::binary | std::ios::app) << "\n";
    EXPECT_FALSE(CheckListFormat(ReadListFile(Spec("nlpharma"), dir.Path / "nlpharma.txt")));
    // Several damaged lines: counted, the first three shown.
    auto many = BuiltInLines("aesc");
    for (int i : {10, 20, 30, 40})
        many[static_cast<std::size_t>(i)] = "12345;Alleen een omschrijving";
    std::ofstream(dir.Path / "aesc.txt", std::ios::binary | std::ios::trunc) << JoinLines(many);
    const auto m = CheckListFormat(ReadListFile(Spec("aesc"), dir.Path / "aesc.txt"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->Message, "Het bestand aesc.txt kan niet worden gebruikt: 4 regels zijn "
                          "beschadigd, de eerste is regel 11.");
    EXPECT_NE(m->Details.find("Regel 31: "), std::string::npos);
    EXPECT_EQ(m->Details.find("Regel 41: "), std::string::npos);
}

TEST(SupplierListFiles, AFolderThatHoldsAListTwiceOrNotAsAFileIsRefused) {
    TempDir dir;
    // An empty file will do: FolderProblem looks at which entries the folder has and what they
    // are, not at whether a list is usable. CheckListFormat refuses an empty list later.
    std::ofstream(dir.Path / "nlpharma.txt") << "";
    EXPECT_FALSE(TSupplierListFolder::FolderProblem(dir.Path));
    std::ofstream(dir.Path / "aesc.txt") << "";
    // Needs a file system that tells upper from lower case; elsewhere this would open the same
    // file again.
    std::ofstream(dir.Path / "AESC.TXT") << "";
    // The expected text has the names in a fixed order, capitals first, although a directory may
    // be listed in any order.
    EXPECT_EQ(TSupplierListFolder::FolderProblem(dir.Path),
              "de map " + dir.Path.string() +
                  " bevat 2 bestanden voor aesc.txt (AESC.TXT, aesc.txt); het programma weet niet "
                  "welke het moet nemen");
    // The lookup of a single list refuses the same ambiguity and does not pick one of the two
    // files.
    EXPECT_THROW(FindListFile(dir.Path, Spec("aesc")), EListRefused);
    fs::remove(dir.Path / "AESC.TXT");
    fs::remove(dir.Path / "aesc.txt");
    // The name matches the list regardless of letter case, but the entry is a folder.
    fs::create_directory(dir.Path / "Aesc.txt");
    EXPECT_EQ(TSupplierListFolder::FolderProblem(dir.Path),
              (dir.Path / "Aesc.txt").string() + " is geen gewoon bestand maar een map");
    fs::remove(dir.Path / "Aesc.txt");
    // The target does not exist yet. Once it is created further down, this same link becomes
    // acceptable.
    fs::create_symlink(dir.Path / "weg.txt", dir.Path / "aesc.txt");
    EXPECT_EQ(TSupplierListFolder::FolderProblem(dir.Path),
              (dir.Path / "aesc.txt").string() +
                  " is geen gewoon bestand maar een verwijzing naar iets dat niet bestaat");
    // A link to a file is read as that file.
    std::ofstream(dir.Path / "weg.txt") << "";
    EXPECT_FALSE(TSupplierListFolder::FolderProblem(dir.Path));
    // The path returned is that of the link, not of the file it points to.
    EXPECT_EQ(FindListFile(dir.Path, Spec("aesc")), dir.Path / "aesc.txt");
}

// Follows a list that was cut off from the format check, which cannot see it, to the count of
// articles that would be marked expired and the text shown about them.
TEST(SupplierListFiles, CountsWhatATruncatedListWouldMarkExpired) {
    const TListSource truncated = FromFixture("truncated", "aesc");
    ASSERT_EQ(truncated.Lines.size(), 59u);
    // Cut at a line end: every line is whole, only the expiry count can tell.
    EXPECT_FALSE(CheckListFormat(truncated)) << Problem(CheckListFormat(truncated));

    const TListSource full = EmbeddedList(Spec("aesc"));
    // Stands for the articles in the database that are not expired: the first 200 of the full list
    // and one without a number, 201 in all. The truncated list names 59 of them, so 201 - 59 = 142
    // would expire, which is 70.6 %.
    std::vector<std::optional<int>> numbers;
    for (int i = 0; i < 200; ++i)
        numbers.push_back(ListLineNummer(TListKind::Aesculaap, full.Lines[i]));
    numbers.push_back(std::nullopt); // an article without a number is never named
    const TExpiryCount c = CountWouldExpire(truncated, numbers);
    EXPECT_EQ(c.NotExpired, 201);
    EXPECT_EQ(c.WouldExpire, 201 - 59);
    EXPECT_TRUE(TooManyWouldExpire(c));
    const TListProblem p = TooManyExpiredProblem(truncated, c);
    EXPECT_EQ(p.Message, "De lijst aesc.txt zou 142 van de 201 Aesculaap-artikelen die nu niet "
                         "vervallen zijn als vervallen markeren (70,6 %); meer dan een vijfde "
                         "wijst op een onvolledig of verkeerd bestand.");
    EXPECT_NE(p.Details.find("--sta-veel-vervallen-toe"), std::string::npos);
    // The lowest numbers it would mark; the list is in number order.
    const auto nummer = [&](int i) { return ListLineNummer(TListKind::Aesculaap, full.Lines[i]); };
    // The truncated list ends at index 58 of the full one, so the first missing numbers are at 59,
    // 60 and 61. No more than three are kept.
    EXPECT_EQ(c.FirstMissing, (std::vector<int>{nummer(59), nummer(60), nummer(61)}));
    // The line breaks on both sides make sure that the whole line is matched; the dots stand for
    // the rest of the 142.
    EXPECT_NE(p.Details.find("\nNiet in de lijst: artikelnummer " + std::to_string(nummer(59)) +
                             ", " + std::to_string(nummer(60)) + ", " + std::to_string(nummer(61)) +
                             ", ...\n"),
              std::string::npos)
        << p.Details;

    EXPECT_FALSE(TooManyWouldExpire({5, 1, {}})); // exactly a fifth
    // 2 of 9 is 22.2 %, the smallest number of articles out of 9 that is over a fifth.
    EXPECT_TRUE(TooManyWouldExpire({9, 2, {}}));
    // With no unexpired articles there is nothing to mark, and no share to work out.
    EXPECT_FALSE(TooManyWouldExpire({0, 0, {}}));
    // Just over a fifth never reads as exactly a fifth.
    const auto percent = [&](int notExpired, int wouldExpire) {
        // Takes the percentage from between the brackets of the message. 2001 of 10000 is 20.01 %,
        // which one decimal would show as 20,0 %, so the text gets more decimals until it differs
        // from the limit: two here, four for 200001 of 1000000. For 2 of 3 one decimal is enough.
        const std::string m =
            TooManyExpiredProblem(truncated, {notExpired, wouldExpire, {}}).Message;
        return m.substr(m.find('(') + 1, m.find(')') - m.find('(') - 1);
    };
    EXPECT_EQ(percent(10000, 2001), "20,01 %");
    EXPECT_EQ(percent(1000000, 200001), "20,0001 %");
    EXPECT_EQ(percent(1000, 201), "20,1 %");
    EXPECT_EQ(percent(3, 2), "66,7 %");
}

// Most rows differ from an accepted line in one field, so that each shows one condition: an active
// mark of 0, a blank name, a space before the VAT text. The quoted NL Pharma name contains a
// semicolon and its price a thousands point, and the line still names its article. A tier line
// does not, even when it is well formed.
TEST(SupplierListFiles, LinesNameArticlesAsTheImportsApplyThem) {
    const struct {
        TListKind kind;
        const char* line;
        bool names;
    } cases[] = {
        {TListKind::Aesculaap, "10724;Enurace;1;20,33;1;02;REG", true},
        {TListKind::Aesculaap, "10724;Enurace;0;20,33;1;02;REG", false}, // not active
        {TListKind::Aesculaap, "10724;  ;1;20,33;1;02;REG", false},
        {TListKind::NLPharma, "9800013;Revozyn;27,45;1 - BTW 9% exc;D;1;R;V;", true},
        {TListKind::NLPharma, "9800013;\"Re;vo\";1.027,45;2 - x;D;1;R;V;", true},
        {TListKind::NLPharma, "9800013;Revozyn;27,45; 1 - BTW;D;1;R;V;", false},
        {TListKind::CovetrusPrices,
         "Acederm|E|1|ST|15.82|2|1|1100202|||50|100|VRIJ|||||1||20250201|||||||||", true},
        {TListKind::CovetrusPrices,
         "Acederm|E|1|ST|15.82|2|1|1100202|||50|100|VRIJ|||||0||20250201|||||||||", false},
        {TListKind::CovetrusTiers, "1100202|10|15.03|1|Staffel|20250201|99991231|0", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadListLine(c.kind, c.line, 2).NamesArticle, c.names) << c.line;
}

// SplitQuotedFields and SplitBarFields deliver all fields of a line in one go, while
// GetQuotedField and GetField look up one field by its number, counted from 1. Both ways must
// agree on every line, also on unbalanced quotes.
TEST(SupplierListFiles, ReadersSplitLinesAsTheFieldProceduresDo) {
    // Quotes and separators where a reader that skips ahead could lose its state.
    const char* lines[] = {
        "",
        ";",
        ";;",
        "\"",
        "\"\"",
        "\";\"",
        "a;;c",
        "x\"y;z",
        "1;\"x;y\";z",
        "\"a\"\"b\"",
        "a;\"b\"c\";d",
        "a;\"\";c",
        "\"open;b",
        " \"x\";y",
        "a;\"b;\"c\";d",
        "\"a;b\"x;c",
        "ab\"\";\"cd\"",
        "a|b||",
        "|",
        "|\"a|\"|",
        "10724;Enurace-50   100 tabl;1;20,33;1;02;REG NL 8125",
    };
    std::vector<std::string_view> fields;
    // A string of its own for each round: the fields are views, so the text they look into must
    // stay alive while they are compared.
    for (const std::string line : lines) {
        SplitQuotedFields(line, fields);
        // Goes one past the last field, where the field procedure must give an empty text. That
        // also catches a splitter that stops too early, if the field it missed has text: for
        // "a;;c" the numbers 1 to 4 are tried.
        for (std::size_t n = 1; n <= fields.size() + 1; ++n)
            EXPECT_EQ(n <= fields.size() ? std::string(fields[n - 1]) : "",
                      GetQuotedField(line, static_cast<int>(n), ';', '"'))
                << line << " field " << n;
        // The same lines go through the bar reader, for which a quote is an ordinary character: a
        // bar between quotes still separates. The vector is reused and filled anew.
        SplitBarFields(line, fields);
        for (std::size_t n = 1; n <= fields.size() + 1; ++n)
            EXPECT_EQ(n <= fields.size() ? std::string(fields[n - 1]) : "",
                      GetField(line, static_cast<int>(n), '|'))
                << line << " field " << n;
    }
}

TEST(SupplierListFiles, AFolderReplacesOnlyTheListsItHolds) {
    EXPECT_EQ(TSupplierListFolder::FolderProblem(kFixtures / "nowhere"),
              "de map " + (kFixtures / "nowhere").string() + " bestaat niet");
    // This folder is not empty, it holds prijzen.csv; what counts is that none of the four list
    // names is in it.
    EXPECT_EQ(TSupplierListFolder::FolderProblem(kFixtures / "none"),
              "de map " + (kFixtures / "none").string() +
                  " bevat geen van de lijsten auvprijs.txt, auvstaffel.txt, aesc.txt en "
                  "nlpharma.txt");
    EXPECT_EQ(TSupplierListFolder::FolderProblem(kFixtures / "none" / "prijzen.csv"),
              (kFixtures / "none" / "prijzen.csv").string() + " is geen map");

    // The name is matched regardless of letter case (NLPharma.TXT).
    const fs::path folder = kFixtures / "nlpharma-plus10";
    EXPECT_FALSE(TSupplierListFolder::FolderProblem(folder));
    // Combines the one list in the folder with the embedded copies of the other three.
    TSupplierListFolder lists(folder);
    const auto sources = lists.Sources();
    // Fatal, because NL Pharma is taken by its place, index 3, further down.
    ASSERT_EQ(sources.size(), 4u);
    for (const TListSource& s : sources) {
        const bool file = s.Spec->Kind == TListKind::NLPharma;
        EXPECT_EQ(s.FromFile, file) << s.Spec->Name;
        if (!file) {
            EXPECT_EQ(s.Lines, EmbeddedList(*s.Spec).Lines) << s.Spec->Name;
            EXPECT_EQ(s.Sha256, EmbeddedList(*s.Spec).Sha256) << s.Spec->Name;
            EXPECT_TRUE(
                s.Description().starts_with(std::string(s.Spec->FileName) + ": ingebouwd, "))
                << s.Description();
        }
    }
    // The list is asked for in capitals here and in lower case for aesc below; the folder's
    // version is returned for the one, the embedded version for the other.
    EXPECT_EQ(lists.Lines("NLPHARMA"), sources[3].Lines);
    EXPECT_EQ(sources[3].Lines.size(), 40u);
    // The text begins with the list's standard name, but the path shows the file name as it is on
    // disk.
    EXPECT_EQ(sources[3].Description(), "nlpharma.txt: bestand " +
                                            (folder / "NLPharma.TXT").string() + " (UTF-8), " +
                                            std::to_string(fs::file_size(folder / "NLPharma.TXT")) +
                                            " bytes, 40 regels, SHA-256 " + sources[3].Sha256);
    EXPECT_EQ(lists.Lines("aesc"), EmbeddedList(Spec("aesc")).Lines);
}

TEST(SupplierListFiles, VersionTextNamesTheBuiltInRelease) {
    // The whole text is fixed here, including the period and the line counts, so it has to change
    // along with the built-in lists. The counts line up two spaces after the longest name,
    // auvstaffel.txt.
    EXPECT_EQ(BuiltInListsText(), "Ingebouwde lijsten, periode 2025-02:\n"
                                  "  auvprijs.txt    18031 regels\n"
                                  "  auvstaffel.txt  516 regels\n"
                                  "  aesc.txt        4474 regels\n"
                                  "  nlpharma.txt    17006 regels\n");
}
