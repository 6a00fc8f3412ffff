// The change list a run leaves beside its log, and the price-change report: one
// small Aesculaap list run once to set the articles up, the database then given
// the differences to find, and the same second list run as a trial and for real.

#include "AppTestSupport.h"

#include "../report/PdfReadBack.h"
#include "ChangeList.h"
#include "KolvarPrevForm.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

// The price is the fourth field, written with a decimal comma. Nothing is quoted here, so a
// description holding ";" would shift the fields after it.
std::string Line(int nummer, const std::string& description, const std::string& price) {
    return std::to_string(nummer) + ";" + description + ";1;" + price + ";1;01;Geen";
}

// Binary mode keeps the byte-order mark and the CR LF pairs, which the tests check byte by byte. A
// file that cannot be opened reads as an empty string, so two missing files would compare equal;
// the check of the first three bytes further on rules that out.
std::string Read(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// The rows as Python's csv module reads the file: ";" between fields, the
// byte-order mark taken off by the utf-8-sig codec.
std::vector<std::vector<std::string>> ParsedCsv(const std::filesystem::path& file) {
    // The fields travel from Python to this process split by the control characters 1F and 1E,
    // since a field may itself hold ";", quotes or line ends. strict=True makes the csv module
    // raise an error on malformed quoting instead of guessing. The path stands between single
    // quotes in the shell command, so it must not contain one.
    const std::string out =
        pdfreadback::Output("python3 -c 'import csv,sys\n"
                            "with open(sys.argv[1], encoding=\"utf-8-sig\", newline=\"\") as f:\n"
                            "  for row in csv.reader(f, delimiter=\";\", strict=True):\n"
                            "    sys.stdout.write(\"\\x1f\".join(row) + \"\\x1e\")' '" +
                            file.string() + "'");
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(out);
    for (std::string row; std::getline(in, row, '\x1e');) {
        std::vector<std::string> fields;
        std::istringstream r(row);
        for (std::string f; std::getline(r, f, '\x1f');)
            fields.push_back(f);
        // getline gives no last field when the text ends on its separator: "a", 1F, 1F yields "a"
        // and one empty field, though the row had three. The missing empty one is added here; rows
        // whose last column is blank depend on it.
        if (!row.empty() && row.back() == '\x1f')
            fields.emplace_back();
        rows.push_back(fields);
    }
    return rows;
}

// Goes into an SQL literal as it stands, so it must hold no single quote. The CSV must give it
// back whole, while the PDF must cut it.
const std::string kLong =
    "Shampoo met een heel lange eigen omschrijving die nooit in de kolom past";

// What is left of a run once its window and run object are gone: the texts are read and the paths
// taken before RunWith returns, and the test can still look at the files afterwards.
struct Ran {
    std::string Log, Csv;
    std::filesystem::path LogPath, CsvPath, PdfPath;
};

// Runs the lists once through the window, as a trial or for real, and expects it to complete
// without an error message. whilePreviews is called after the run but before the preview windows
// are closed, the one moment when a test can look at them; left out, it is an empty function and
// is skipped.
Ran RunWith(const std::shared_ptr<TestLists>& lists, bool dryRun,
            const std::function<void()>& whilePreviews = {}) {
    ShownMessages shown;
    RunAndWindow rw;
    TImportRun& run = rw.Run;
    THoofdscherm& w = rw.Window;
    run.SetSupplierLists(lists);
    // Previews are switched on for the trial and off for the real run, so a real run has no
    // preview for a caller to inspect.
    run.SetDryRun(dryRun);
    w.CanShowPreview = dryRun;
    EXPECT_TRUE(RunUntilClosed(w));
    EXPECT_TRUE(run.Completed());
    if (whilePreviews)
        whilePreviews();
    for (TPrevForm* f : VisiblePreviews())
        f->close();
    // Lets Qt handle what closing the windows left in the queue before the messages are checked
    // and the window itself is destroyed.
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown.Errors.empty());
    return {Read(run.Log.Path()), Read(run.ChangeListPath()), run.Log.Path(), run.ChangeListPath(),
            run.PriceChangePdfPath()};
}

} // namespace

// The trial has to come before the real run. Both must find the same differences in the database,
// so equal CSV files also show that the trial stored nothing: had it done so, the real run would
// have found most prices already right.
TEST(ChangeList, ListsEveryKindOfChangeAndTheTrialRunListsTheSame) {
    TestInstallation inst;
    StateHome state(inst.Root / "state");
    PrinterForTest printer(A4Printer());
    auto p = inst.Connect();

    // First run: the articles as the rules leave them.
    RunWith(std::make_shared<TestLists>(std::map<std::string, std::vector<std::string>>{
                {"aesc",
                 {Line(7001, "Zalf", "2,50"), Line(7002, "Pil", "3,00"),
                  Line(7003, "Druppels", "1,25"), Line(7005, "Poeder", "4,00"),
                  Line(7006, "Spray", "5,00"), Line(7007, "Shampoo", "6,00"),
                  Line(7008, "Gel", "7,00"), Line(7009, "Tablet", "1,10")}}}),
            false);
    // The list still says 2,50, so this becomes a rise of 25 %. The quotes and the semicolon force
    // the CSV to quote the field, and the sale description is expected to survive the run.
    p.Exec("UPDATE ARTIKEL SET INKOOPPRIJS=2.00, VERKOOPPRIJS=2.00, "
           "VERKOOPOMSCHRIJVING='Zalf \"forte\"; 50 g' WHERE NUMMER=7001");
    // A fall: from 4,00 back to the list's 3,00 is -25 %.
    p.Exec("UPDATE ARTIKEL SET INKOOPPRIJS=4.00, VERKOOPPRIJS=4.00 WHERE NUMMER=7002");
    // With its own sale price the article must keep 9,99 while the purchase price goes from 5,00
    // to 6,00.
    p.Exec("UPDATE ARTIKEL SET AFWIJKENDEVERKOOPPRIJS=1, INKOOPPRIJS=5.00, VERKOOPPRIJS=9.99, "
           "VERKOOPOMSCHRIJVING='" +
           kLong + "' WHERE NUMMER=7007");
    // The prices stay equal to the list's, so this article belongs in the change list for its
    // other columns but not in the price report.
    p.Exec("UPDATE ARTIKEL SET BTW_ID=NULL, INKOOPOMSCHRIJVING='Gel oud' WHERE NUMMER=7008");
    p.Exec("UPDATE ARTIKEL SET INKOOPPRIJS=1.00, VERKOOPPRIJS=1.00 WHERE NUMMER=7009");
    // Makes the database itself refuse 7006 at 999,00. It is added after the first run, when the
    // stored prices are all below the limit; a row already breaking it would not fit the
    // constraint.
    p.Exec("ALTER TABLE ARTIKEL ADD CONSTRAINT ARTIKEL_PRIJS_GRENS CHECK (INKOOPPRIJS < 900)");

    // Against the first list, 7003 is unchanged, 7004 is new, 7005 is gone and so expires, and
    // 7006 has a price the constraint refuses. 7006 is the fifth line, the number the log is
    // expected to name.
    const auto second = std::make_shared<TestLists>(std::map<std::string, std::vector<std::string>>{
        {"aesc",
         {Line(7001, "Zalf", "2,50"), Line(7002, "Pil", "3,00"), Line(7003, "Druppels", "1,25"),
          Line(7004, "Nieuwe zalf", "8,00"), Line(7006, "Spray", "999,00"),
          Line(7007, "Shampoo", "6,00"), Line(7008, "Gel", "7,00"),
          Line(7009, "Tablet", "1,10")}}});
    std::vector<std::string> previews;
    const Ran trial = RunWith(second, true, [&] {
        for (TPrevForm* f : VisiblePreviews())
            previews.push_back(f->windowTitle().toStdString());
    });
    // Sorted because the order in which the open windows are returned does not matter here.
    std::sort(previews.begin(), previews.end());
    EXPECT_EQ(previews, (std::vector<std::string>{"Afwijkende artikelen", "Prijswijzigingen"}));
    EXPECT_FALSE(std::filesystem::exists(trial.PdfPath));
    const Ran real = RunWith(second, false);

    // Compared as raw bytes, so quoting, order and line ends must agree too, not just the values.
    EXPECT_EQ(trial.Csv, real.Csv);
    // Beside the log, with its name.
    EXPECT_EQ(real.LogPath.parent_path(), inst.Root / "state" / "kolvar");
    EXPECT_EQ(real.CsvPath, std::filesystem::path(real.LogPath).replace_extension(".csv"));
    EXPECT_EQ(real.PdfPath, real.LogPath.parent_path() /
                                (real.LogPath.stem().string() + "-prijswijzigingen.pdf"));
    ASSERT_EQ(real.Csv.substr(0, 3), "\xEF\xBB\xBF");
    // Every line ends in CR LF.
    size_t lines = 0;
    for (size_t i = real.Csv.find('\n'); i != std::string::npos; i = real.Csv.find('\n', i + 1)) {
        // Guards the look at the byte before: a line feed at position 0 has none.
        ASSERT_GT(i, 0u);
        EXPECT_EQ(real.Csv[i - 1], '\r');
        ++lines;
    }
    // The header and eight articles. Counting line feeds counts records here because none of these
    // descriptions contains a line break.
    EXPECT_EQ(lines, 9u);
    EXPECT_NE(real.Csv.find("3;7001;\"Zalf \"\"forte\"\"; 50 g\";gewijzigd;"), std::string::npos);

    using Row = std::vector<std::string>;
    // 7003 has no row since nothing about it changed. 7006 was refused and then expired, yet has
    // one row that keeps the refused price: (999,00 - 5,00) / 5,00 gives 19880,00 %. For the new
    // 7004 the old prices and the percentage stay blank instead of zero.
    const std::vector<Row> expected = {
        {"Bron", "Nummer", "Omschrijving", "Soort", "Inkoopprijs oud", "Inkoopprijs nieuw",
         "Verkoopprijs oud", "Verkoopprijs nieuw", "Verschil verkoopprijs %", "Eigen verkoopprijs",
         "Andere kolommen"},
        {"3", "7001", "Zalf \"forte\"; 50 g", "gewijzigd", "2,00", "2,50", "2,00", "2,50", "25,00",
         "", ""},
        {"3", "7002", "Pil", "gewijzigd", "4,00", "3,00", "4,00", "3,00", "-25,00", "", ""},
        {"3", "7004", "Nieuwe zalf", "nieuw", "", "8,00", "", "8,00", "", "", ""},
        {"3", "7005", "Poeder", "vervallen", "4,00", "4,00", "4,00", "4,00", "0,00", "",
         "VERVALLEN"},
        {"3", "7006", "Spray", "geweigerd", "5,00", "999,00", "5,00", "999,00", "19880,00", "",
         "VERVALLEN"},
        {"3", "7007", kLong, "gewijzigd", "5,00", "6,00", "9,99", "9,99", "0,00", "ja", ""},
        {"3", "7008", "Gel", "gewijzigd", "7,00", "7,00", "7,00", "7,00", "0,00", "",
         "BTW_ID INKOOPOMSCHRIJVING"},
        {"3", "7009", "Tablet", "gewijzigd", "1,00", "1,10", "1,00", "1,10", "10,00", "", ""},
    };
    EXPECT_EQ(ParsedCsv(real.CsvPath), expected) << real.Csv;

    // The refused line's reason stays in the log; the summary adds the prices.
    EXPECT_NE(real.Log.find("FOUT AESC regel 5: artikel niet opgeslagen: de database weigert een "
                            "waarde (controleregel van de tabel)"),
              std::string::npos)
        << real.Log;
    // Four articles moved: 7001, 7002, 7007 and 7009. The refused 7006 does not count. The median
    // leaves out 7007, whose sale price stood still: of -25, +10 and +25 the middle one is +10,00,
    // whereas including its 0 would give +5,00.
    EXPECT_NE(real.Log.find("Prijzen gewijzigd: 4 artikelen, mediane wijziging verkoopprijs "
                            "+10,00 %."),
              std::string::npos)
        << real.Log;
    // The two totals differ on purpose: the change list also counts the new, expired and refused
    // articles and the one with other columns changed, eight in all, against four in the price
    // report.
    EXPECT_NE(real.Log.find("Wijzigingenlijst (8 artikelen): " + real.CsvPath.string()),
              std::string::npos);
    EXPECT_NE(real.Log.find("Rapport Prijswijzigingen (4 artikelen): " + real.PdfPath.string()),
              std::string::npos);

    // The report: the moved prices, largest sale-price rise first, each value at
    // its column.
    ASSERT_TRUE(std::filesystem::exists(real.PdfPath));
    const auto pages = pdfreadback::WordsOf(real.PdfPath);
    ASSERT_EQ(pages.size(), 1u);
    const auto& words = pages[0];
    // Gives the first word on the page with exactly this text, or null. The pointer refers into
    // pages, which must stay alive and unchanged while it is used.
    const auto find = [&](const std::string& text) -> const pdfreadback::Word* {
        for (const auto& w : words)
            if (w.text == text)
                return &w;
        return nullptr;
    };
    const double left = 10; // the report's left margin
    std::vector<std::string> order;
    // 7004 and 7008 are searched for as well, although they must be absent: a new article has no
    // old price and 7008 kept its prices. Numbers not found are skipped, so the size of four below
    // proves both are missing.
    for (const char* n : {"7001", "7002", "7007", "7009", "7004", "7008"})
        if (const auto* w = find(n))
            order.push_back(std::to_string(static_cast<int>(w->y1 * 10)) + " " + n);
    std::sort(order.begin(), order.end());
    ASSERT_EQ(order.size(), 4u);
    // The rows from top to bottom follow the sale price: 7001 at +25, 7009 at +10, 7007 at 0 and
    // 7002 at -25.
    EXPECT_NE(order[0].find("7001"), std::string::npos);
    EXPECT_NE(order[1].find("7009"), std::string::npos);
    EXPECT_NE(order[2].find("7007"), std::string::npos);
    EXPECT_NE(order[3].find("7002"), std::string::npos);

    const auto* nummer = find("7001");
    ASSERT_NE(nummer, nullptr);
    EXPECT_NEAR(nummer->x1, left + 0, 0.3);
    // Each value of 7001's row, right-aligned at its column's edge.
    const struct {
        // The edge is the distance from the left margin to the right side of the column, so "2,00"
        // must end at 10 + 101 = 111.
        const char* text;
        double edge;
    } cells[] = {{"2,00", 101}, {"2,50", 124}, {"+25,00", 190}};
    // A text can occur twice in the row: 2,00 is both the old purchase price and the old sale
    // price. So all matches on the row's height are gathered and one of them has to end at the
    // edge. An empty result is reported apart from a misplaced one.
    for (const auto& c : cells) {
        std::vector<const pdfreadback::Word*> in;
        for (const auto& w : words)
            if (w.text == c.text && std::abs(w.y1 - nummer->y1) < 0.5)
                in.push_back(&w);
        ASSERT_FALSE(in.empty()) << c.text;
        EXPECT_TRUE(std::any_of(in.begin(), in.end(), [&](const pdfreadback::Word* w) {
            return std::abs(w->x2 - (left + c.edge)) < 0.3;
        })) << c.text;
    }
    const auto* zalf = find("Zalf");
    ASSERT_NE(zalf, nullptr);
    EXPECT_NEAR(zalf->x1, left + 15, 0.3);
    // The long description: cut with "…" before the first price column.
    const auto* shampoo = find("Shampoo");
    ASSERT_NE(shampoo, nullptr);
    // Finds the last word of the description on the row of the long text. The limit of 80 on where
    // a word starts keeps the price columns out of the search.
    double rightmost = 0;
    std::string last;
    for (const auto& w : words)
        if (std::abs(w.y1 - shampoo->y1) < 0.5 && w.x1 < left + 80 && w.x2 > rightmost) {
            rightmost = w.x2;
            last = w.text;
        }
    // The three bytes are "…" in UTF-8. If no word was found, last is still empty and this fails
    // too.
    EXPECT_TRUE(last.ends_with("\xE2\x80\xA6")) << last;
    const auto* inkoopOud = find("Inkoop");
    ASSERT_NE(inkoopOud, nullptr);
    // The first "Inkoop" on the page stands for the start of the price columns; the cut text has
    // to end before it.
    EXPECT_LT(rightmost, inkoopOud->x1);
}

// Works on the list class alone, without a database or a run. Raw amounts count ten-thousandths:
// 30000 is 3,00 and -12345 comes out as -1,23.
TEST(ChangeList, CsvFieldsAndSummary) {
    TChangeList list;
    TArticleChange a;
    a.Bron = 6;
    a.Nummer = 12;
    a.Kind = TChangeKind::Gewijzigd;
    // A line break, quotes and the separator in one field: the field is quoted, the inner quotes
    // are doubled and the CR LF is kept.
    a.Omschrijving = "Regel\r\nmet \"alles\"; erin";
    a.InkoopOud = TCurrency::FromRaw(-12345);
    a.InkoopNieuw = TCurrency::FromRaw(1000000000);
    a.VerkoopOud = TCurrency::FromRaw(30000);
    a.VerkoopNieuw = TCurrency::FromRaw(20000);
    list.Add(a);
    // The copy keeps number 12 but gets another source. Source and number together identify an
    // article, so the list must hold two entries and not merge them.
    TArticleChange b = a;
    b.Bron = 1;
    // The leading space alone is enough reason to quote a field.
    b.Omschrijving = " spatie";
    b.VerkoopNieuw = TCurrency::FromRaw(40000);
    list.Add(b);
    EXPECT_EQ(TChangeList::CsvLine(a),
              "6;12;\"Regel\r\nmet \"\"alles\"\"; erin\";gewijzigd;-1,23;100000,00;3,00;2,00;"
              "-33,33;;");
    EXPECT_EQ(TChangeList::CsvLine(b).substr(0, 15), "1;12;\" spatie\";");
    // Sorted by source first.
    ASSERT_EQ(list.Sorted().size(), 2u);
    EXPECT_EQ(list.Sorted()[0].Bron, 1);
    // Largest rise first; the median of +33,33 and -33,33.
    EXPECT_EQ(list.PriceChanges()[0].Bron, 1);
    // Own sale prices do not move: the larger purchase-price rise comes first.
    TChangeList own;
    // Purchase prices of 1,10, 3,00 and 0,90 against an old 1,00 are +10, +200 and -10 %, which
    // gives the order 2, 1, 3.
    for (const auto& [nummer, inkoop] : {std::pair{1, 11000}, {2, 30000}, {3, 9000}}) {
        TArticleChange c;
        c.Bron = 3;
        c.Nummer = nummer;
        c.InkoopOud = TCurrency::FromRaw(10000);
        c.InkoopNieuw = TCurrency::FromRaw(inkoop);
        c.VerkoopOud = c.VerkoopNieuw = TCurrency::FromRaw(50000);
        c.EigenVerkoopprijs = true;
        own.Add(c);
    }
    std::vector<int> order;
    for (const TArticleChange& c : own.PriceChanges())
        order.push_back(c.Nummer);
    EXPECT_EQ(order, (std::vector<int>{2, 1, 3}));
    // All three count as changed through their purchase price, but without a moved sale price
    // there is no median to give, so the line says so in words.
    EXPECT_EQ(own.SummaryLine(), "Prijzen gewijzigd: 3 artikelen, geen verkoopprijs gewijzigd.");
    // With two values the median is their mean: +33,33 and -33,33 make 0,00, written without a
    // sign.
    EXPECT_EQ(list.SummaryLine(),
              "Prijzen gewijzigd: 2 artikelen, mediane wijziging verkoopprijs 0,00 %.");
    EXPECT_EQ(TChangeList().SummaryLine(), "Prijzen gewijzigd: geen.");
}

// A list that names articles twice: the change list holds what the run did to each
// against the article as the run found it, so running the same list again lists
// none of them as changed.
TEST(ChangeList, AnArticleListedTwiceIsHeldAgainstTheArticleBeforeTheRun) {
    TestInstallation inst;
    StateHome state(inst.Root / "state");
    PrinterForTest printer(A4Printer());
    auto p = inst.Connect();
    // 7101 comes twice with different values, 7103 twice with the same. The database holds neither
    // yet, so 7101 must stay "nieuw" with the last price, 2,50, while its sale description remains
    // that of the first line.
    const auto lists = std::make_shared<TestLists>(std::map<std::string, std::vector<std::string>>{
        {"aesc",
         {Line(7101, "Zalf", "2,00"), Line(7102, "Pil", "3,00"), Line(7101, "Zalf forte", "2,50"),
          Line(7103, "Gel", "1,00"), Line(7103, "Gel", "1,00"), Line(7104, "Spray", "4,00")}}});
    const Ran first = RunWith(lists, false);
    const auto rows = [](const Ran& r) {
        auto all = ParsedCsv(r.CsvPath);
        all.erase(all.begin()); // the header
        return all;
    };
    EXPECT_EQ(rows(first), (std::vector<std::vector<std::string>>{
                               {"3", "7101", "Zalf", "nieuw", "", "2,50", "", "2,50", "", "",
                                "INKOOPOMSCHRIJVING"},
                               {"3", "7102", "Pil", "nieuw", "", "3,00", "", "3,00", "", "", ""},
                               {"3", "7103", "Gel", "nieuw", "", "1,00", "", "1,00", "", "", ""},
                               {"3", "7104", "Spray", "nieuw", "", "4,00", "", "4,00", "", "", ""},
                           }));
    // During this run 7101 goes from 2,50 to 2,00 and back to 2,50. Held against the start of the
    // run nothing changed, so the file has just its header.
    EXPECT_EQ(rows(RunWith(lists, false)), std::vector<std::vector<std::string>>{});

    // The practice's price before the run comes back with the last line: not a change.
    p.Exec("UPDATE ARTIKEL SET INKOOPPRIJS=9.00, VERKOOPPRIJS=9.00 WHERE NUMMER=7102");
    // 7102 is stored at 9,00, drops to 3,00 and returns to 9,00, so it gets no row. 7101 first
    // matches what is stored and then moves to 2,75, a rise of 10 %, with the purchase description
    // changing from "Zalf forte" to "Zalf".
    const auto back = std::make_shared<TestLists>(std::map<std::string, std::vector<std::string>>{
        {"aesc",
         {Line(7101, "Zalf forte", "2,50"), Line(7102, "Pil", "3,00"), Line(7102, "Pil", "9,00"),
          Line(7103, "Gel", "1,00"), Line(7104, "Spray", "4,00"), Line(7101, "Zalf", "2,75")}}});
    EXPECT_EQ(rows(RunWith(back, false)),
              (std::vector<std::vector<std::string>>{{"3", "7101", "Zalf", "gewijzigd", "2,50",
                                                      "2,75", "2,50", "2,75", "10,00", "",
                                                      "INKOOPOMSCHRIJVING"}}));
}

// An article a list names twice, or refused and then marked expired: one line,
// holding the values from before the run.
TEST(ChangeList, LaterRecordsOfAnArticleKeepTheValuesFromBeforeTheRun) {
    // Columns are recorded by their place in this table: 0 is BTW_ID, 1 INKOOPOMSCHRIJVING and 2
    // VERVALLEN.
    const std::vector<std::string> table = {"BTW_ID", "INKOOPOMSCHRIJVING", "VERVALLEN"};
    const auto change = [&](TChangeKind kind, const char* omschrijving, std::int64_t oud,
                            std::int64_t nieuw, std::vector<std::size_t> kolommen) {
        TArticleChange c;
        c.Bron = 2;
        c.Nummer = 40;
        c.Kind = kind;
        c.Omschrijving = omschrijving;
        // A new article gets no old prices, and its CSV line must show them blank, not as 0,00.
        if (kind != TChangeKind::Nieuw)
            c.InkoopOud = c.VerkoopOud = TCurrency::FromRaw(oud);
        c.InkoopNieuw = c.VerkoopNieuw = TCurrency::FromRaw(nieuw);
        for (std::size_t k : kolommen)
            c.AndereKolommen.Add(table, k);
        return c;
    };
    // Marks a record as already measured against the article before the run. Its columns then
    // replace those of the earlier record instead of being added to them.
    const auto against = [](TArticleChange c) {
        c.AgainstBeforeRun = true;
        return c;
    };
    using K = TChangeKind;
    // Each case feeds its records in order and expects one line. The first old price wins: refused
    // at 1,00, then written from 2,00 to 3,00, gives 1,00 to 3,00, or 200 %. A written record
    // replaces a refused one with its columns, while an expiry after a refusal keeps the refused
    // line and adds VERVALLEN once. After an accepted change, an expiry leaves the line as it was.
    const struct {
        const char* name;
        std::vector<TArticleChange> records;
        std::string line;
    } cases[] = {
        {"refused, then written",
         {change(K::Geweigerd, "Eerst", 10000, 90000, {1}),
          change(K::Gewijzigd, "Dan", 20000, 30000, {0})},
         "2;40;Dan;gewijzigd;1,00;3,00;1,00;3,00;200,00;;BTW_ID"},
        {"refused, then expired",
         {change(K::Geweigerd, "Eerst", 10000, 90000, {1}),
          change(K::Vervallen, "Dan", 10000, 10000, {2})},
         "2;40;Eerst;geweigerd;1,00;9,00;1,00;9,00;800,00;;INKOOPOMSCHRIJVING VERVALLEN"},
        {"refused with the expiry itself, then expired",
         {change(K::Geweigerd, "Eerst", 10000, 90000, {2}),
          change(K::Vervallen, "Dan", 10000, 10000, {2})},
         "2;40;Eerst;geweigerd;1,00;9,00;1,00;9,00;800,00;;VERVALLEN"},
        {"changed twice: the columns in the order they came",
         {change(K::Gewijzigd, "Eerst", 10000, 20000, {1}),
          change(K::Gewijzigd, "Dan", 20000, 40000, {0, 1})},
         "2;40;Dan;gewijzigd;1,00;4,00;1,00;4,00;300,00;;INKOOPOMSCHRIJVING BTW_ID"},
        {"new, then changed",
         {change(K::Nieuw, "Eerst", 0, 20000, {}), change(K::Gewijzigd, "Dan", 20000, 40000, {1})},
         "2;40;Dan;nieuw;;4,00;;4,00;;;INKOOPOMSCHRIJVING"},
        {"changed, then expired",
         {change(K::Gewijzigd, "Eerst", 10000, 20000, {}),
          change(K::Vervallen, "Dan", 20000, 20000, {2})},
         "2;40;Eerst;gewijzigd;1,00;2,00;1,00;2,00;100,00;;"},
        {"changed, then held against the article before the run",
         {change(K::Gewijzigd, "Eerst", 10000, 20000, {1}),
          against(change(K::Gewijzigd, "Dan", 10000, 40000, {0}))},
         "2;40;Dan;gewijzigd;1,00;4,00;1,00;4,00;300,00;;BTW_ID"},
        {"refused, then as it was",
         {change(K::Geweigerd, "Eerst", 10000, 90000, {1}),
          against(change(K::Ongewijzigd, "Dan", 10000, 10000, {}))},
         "2;40;Eerst;geweigerd;1,00;9,00;1,00;9,00;800,00;;INKOOPOMSCHRIJVING"},
    };
    for (const auto& c : cases) {
        TChangeList list;
        for (const TArticleChange& r : c.records)
            list.Add(r);
        ASSERT_EQ(list.Size(), 1u) << c.name;
        EXPECT_EQ(TChangeList::CsvLine(list.Sorted()[0]), c.line) << c.name;
        // Read, then added to: the same line again, the article still once.
        TChangeList again;
        again.Add(c.records[0]);
        EXPECT_EQ(again.Size(), 1u);
        for (std::size_t i = 1; i < c.records.size(); ++i)
            again.Add(c.records[i]);
        // The same source with a lower number: it must stay a separate entry, sort first, and
        // leave the merged line of article 40 alone.
        TArticleChange other = c.records[0];
        other.Nummer = 39;
        again.Add(other);
        ASSERT_EQ(again.Size(), 2u) << c.name;
        EXPECT_EQ(again.Sorted()[0].Nummer, 39);
        EXPECT_EQ(TChangeList::CsvLine(again.Sorted()[1]), c.line) << c.name;
    }
    // Lines that together leave the article as it was list nothing, however the
    // records come in.
    for (bool settledBetween : {false, true}) {
        TChangeList list;
        list.Add(change(K::Gewijzigd, "Eerst", 10000, 20000, {1}));
        // Asking for the size in between makes the list answer before all records are in; the
        // outcome must be the same with and without it.
        if (settledBetween) {
            EXPECT_EQ(list.Size(), 1u);
        }
        list.Add(against(change(K::Ongewijzigd, "Dan", 10000, 10000, {})));
        EXPECT_EQ(list.Size(), 0u);
        // Once the article has dropped out, a later change starts afresh: no column or description
        // of the first record may come back.
        list.Add(against(change(K::Gewijzigd, "Weer", 10000, 30000, {})));
        ASSERT_EQ(list.Size(), 1u);
        EXPECT_EQ(TChangeList::CsvLine(list.Sorted()[0]),
                  "2;40;Weer;gewijzigd;1,00;3,00;1,00;3,00;200,00;;");
    }
    // Descriptions of any length come back whole, however many there are.
    TChangeList texts;
    // Empty, short and very long texts, with neighbours on both sides of 128. Each length has its
    // own fill letter, so a text that is cut or swapped with another shows up.
    const std::size_t lengths[] = {0, 127, 128, 16384, 70000, 65535, 3};
    for (int round = 0; round < 20; ++round)
        for (std::size_t i = 0; i < std::size(lengths); ++i) {
            TArticleChange c;
            // The last digit carries the index of the length: round 3 with index 4 is number 34,
            // and 34 % 10 gives 4 back. This works for at most ten lengths.
            c.Nummer = round * 10 + static_cast<int>(i);
            c.Omschrijving = std::string(lengths[i], static_cast<char>('a' + i));
            texts.Add(c);
        }
    std::size_t n = 0;
    for (const TArticleChange& c : texts.Sorted()) {
        const std::size_t i = static_cast<std::size_t>(c.Nummer % 10);
        EXPECT_EQ(c.Omschrijving, std::string(lengths[i], static_cast<char>('a' + i)));
        // The loop checks just the entries it meets; the count shows that all 20 x 7 = 140 are
        // there.
        ++n;
    }
    EXPECT_EQ(n, 20 * std::size(lengths));

    // Prices beyond what fits the records' own room, equal and not.
    TChangeList large;
    TArticleChange same;
    same.Nummer = 1;
    // 20000000000 raw is 2000000,00 and does not fit in 32 bits.
    same.InkoopOud = same.InkoopNieuw = TCurrency::FromRaw(20000000000);
    same.VerkoopOud = TCurrency::FromRaw(-20000000000);
    same.VerkoopNieuw = TCurrency::FromRaw(-1073741824);
    large.Add(same);
    TArticleChange moved = same;
    moved.Nummer = 2;
    // Old and new sale price are now equal, as the purchase prices already were, so this article
    // must stay out of the price changes in spite of its size.
    moved.VerkoopNieuw = same.VerkoopOud;
    large.Add(moved);
    // The difference is divided by the signed old price: (-107374,18 + 2000000,00) / -2000000,00
    // is -94,63 %, negative although the amount went up.
    EXPECT_EQ(TChangeList::CsvLine(large.Sorted()[0]),
              "0;1;;gewijzigd;2000000,00;2000000,00;-2000000,00;-107374,18;-94,63;;");
    ASSERT_EQ(large.PriceChanges().size(), 1u);
    EXPECT_EQ(large.PriceChanges()[0].Nummer, 1);

    // Cleared, the list starts over.
    large.Clear();
    EXPECT_TRUE(large.Empty());
    // The refusal and the expiry must still merge after Clear, and nothing of articles 1 and 2 may
    // show through.
    large.Add(change(K::Geweigerd, "Eerst", 10000, 90000, {}));
    large.Add(change(K::Vervallen, "Dan", 10000, 10000, {2}));
    ASSERT_EQ(large.Size(), 1u);
    EXPECT_EQ(TChangeList::CsvLine(large.Sorted()[0]),
              "2;40;Eerst;geweigerd;1,00;9,00;1,00;9,00;800,00;;VERVALLEN");
}
