// Composes the article report with 10,000 rows and prints it on the test printer
// (every page painted into a 300 dpi sheet), as a ratio to composing alone. Then
// shows how the cost of finding a page's items grows with the number of pages:
// scanning every item for every page (twice, pictures and the rest) against the
// page index the painter uses, for 1,000 to 40,000 rows. With "queue" it also
// prints the report once on the default printer queue through the platform's
// printer support (up to the hand-over of the job).
//
//   bench_report [rounds] [queue]
#include "KolvarPageModel.h"
#include "KolvarPdfExport.h"
#include "KolvarPrevForm.h"
#include "KolvarQtPrinter.h"
#include "KolvarReportRun.h"
#include "KolvarTestPrinter.h"

#include <QApplication>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

TReportSettings Settings() {
    TReportSettings s;
    s.Applicatienaam = "Fenlo";
    s.Overzichtnaam = "Afwijkende artikelen";
    s.Selectie = {"Gemuteerde artikelen met een afwijkende prijs"};
    s.Sortering = {"Verkoop omschrijving"};
    s.ReportStyle = rpsSelecSort;
    return s;
}

void Compose(TPageModel& m, const TReportSettings& s, int rows) {
    m.KolomTitel("Nummer", 0);
    m.KolomTitel("Verkoop omschrijving", 15);
    m.KolomTitel("Verkoop eenheid", 92);
    m.KolomTitelRechts("Inkoopprijs", 163);
    m.KolomTitelRechts("Afwijkendeprijs", 190);
    for (int i = 0; i < rows; ++i) {
        m.PrintTekst(s, std::to_string(10000 + i), 0);
        m.PrintTekst(s, "Hechtdraad Polyglactine USP 3-0 75 cm " + std::to_string(i % 97), 15);
        m.PrintTekst(s, i % 2 ? "doos" : "stuk", 92);
        m.PrintTekstRechts(s, std::to_string(i % 300) + "," + std::to_string(10 + i % 90), 163);
        m.PrintTekstRechts(s, std::to_string(i % 200) + ",45", 190);
        m.VolgendeRegel(s);
    }
}

double Seconds(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Finding the items of every page by scanning the whole list, as a painter without
// an index does; returns a count so the work is not optimised away.
long ScanAllPages(const TPageModel& m) {
    long found = 0;
    for (int p = 1; p <= m.AantalPaginas; ++p)
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i < m.Items.Count(); ++i)
                found += m.Items[i].Pagina == p && (pass == 1 || m.Items[i].Soort == pkAfbeelding);
    return found;
}

long IndexAllPages(const TPageModel& m) {
    long found = 0;
    for (int p = 1; p <= m.AantalPaginas; ++p)
        for (int pass = 0; pass < 2; ++pass)
            for (int i : m.Items.ItemsOfPage(p))
                found += pass == 1 || m.Items[i].Soort == pkAfbeelding;
    return found;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const bool queue = argc > 2 && std::string(argv[2]) == "queue";
    const TReportSettings s = Settings();
    constexpr int kRows = 10000;

    std::vector<double> compose, print;
    int pages = 0, items = 0;
    for (int r = 0; r < rounds; ++r) {
        compose.push_back(Seconds([&] {
            TPageModel m;
            Compose(m, s, kRows);
        }));
        auto printer = std::make_shared<TKolvarTestPrinter>();
        TTestPrinterInfo info;
        info.DpiX = info.DpiY = 300;
        printer->AddPrinter(info);
        printer->KeepPages = false;
        print.push_back(Seconds([&] {
            TReportRun run(printer);
            run.Instellingen = s;
            run.RapportNaam = s.Overzichtnaam;
            run.InitApparaat(true);
            Compose(run.Model, s, kRows);
            run.DirectAfdrukken();
            pages = run.Model.AantalPaginas;
            items = run.Model.Items.Count();
        }));
    }
    const double c = Median(compose), p = Median(print);
    std::printf("report of %d rows: %d pages, %d items\n", kRows, pages, items);
    std::printf("  compose alone            %8.1f ms\n", c * 1000);
    std::printf("  compose and print        %8.1f ms   ratio %.1f   (%.2f ms a page)\n", p * 1000,
                p / c, (p - c) * 1000 / pages);

    if (queue) {
        auto printer = std::make_shared<TKolvarQtPrinter>();
        if (printer->PrinterCount() == 0) {
            std::printf("  no printer queue\n");
        } else {
            const double q = Seconds([&] {
                TReportRun run(printer);
                run.Instellingen = s;
                run.RapportNaam = "Benchmark rapport";
                run.InitApparaat(true);
                Compose(run.Model, s, kRows);
                run.DirectAfdrukken();
            });
            std::printf(
                "  compose and print on %s (%d dpi) %8.1f ms   ratio %.1f\n",
                printer->PrinterNames()[static_cast<size_t>(printer->PrinterIndex())].c_str(),
                printer->XDpi(), q * 1000, q / c);
        }
    }

    {
        // The preview: one page painted on screen, the first and the last, while
        // the user pages through; and the whole report written as a PDF.
        TPrevForm w(std::make_shared<TKolvarTestPrinter>());
        w.Instellingen = s;
        w.Instellingen.DirectPrint = false;
        w.Instellingen.RapWinWidth = 900;
        w.Instellingen.RapWinHeight = 1000;
        w.RapportNaam = s.Overzichtnaam;
        w.InitApparaat(true);
        Compose(w.Model, s, kRows);
        w.show();
        QApplication::processEvents();
        std::vector<double> first, last, pdf;
        for (int r = 0; r < rounds * 5; ++r) {
            w.Model.GetoondePagina = 1;
            first.push_back(Seconds([&] { w.Preview->repaint(); }));
            w.Model.GetoondePagina = w.Model.AantalPaginas;
            last.push_back(Seconds([&] { w.Preview->repaint(); }));
        }
        const std::string file = "/tmp/bench-report-" + std::to_string(getpid()) + ".pdf";
        for (int r = 0; r < rounds; ++r)
            pdf.push_back(Seconds([&] {
                MaakPDF(w.Model.Items, s, TPdfInfo{s.Overzichtnaam, ""}, file, 1,
                        w.Model.AantalPaginas);
            }));
        std::remove(file.c_str());
        std::printf("  preview page paint (%dx%d) first %6.2f ms   last %6.2f ms\n",
                    w.Preview->width(), w.Preview->height(), Median(first) * 1000,
                    Median(last) * 1000);
        std::printf("  PDF of all %d pages       %8.1f ms   ratio %.1f   (%.2f ms a page)\n",
                    w.Model.AantalPaginas, Median(pdf) * 1000, Median(pdf) / c,
                    Median(pdf) * 1000 / w.Model.AantalPaginas);
    }

    std::printf("finding each page's items (all pages, both passes):\n");
    std::printf("  %7s %6s %9s %12s %12s\n", "rows", "pages", "items", "scan ms", "index ms");
    for (int rows : {1000, 5000, 10000, 20000, 40000}) {
        TPageModel m;
        Compose(m, s, rows);
        long a = 0, b = 0;
        std::vector<double> scan, index;
        for (int r = 0; r < rounds; ++r) {
            scan.push_back(Seconds([&] { a = ScanAllPages(m); }));
            index.push_back(Seconds([&] { b = IndexAllPages(m); }));
        }
        if (a != b) {
            std::fprintf(stderr, "scan and index disagree: %ld %ld\n", a, b);
            return 1;
        }
        std::printf("  %7d %6d %9d %12.2f %12.3f\n", rows, m.AantalPaginas, m.Items.Count(),
                    Median(scan) * 1000, Median(index) * 1000);
    }
    return 0;
}
