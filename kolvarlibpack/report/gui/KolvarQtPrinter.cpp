/*
 * Drives one QPrinter for the whole life of the service: the printer, paper, orientation, copies
 * and title set on it are what the next print job uses. BeginDoc opens a painter on that printer
 * and a canvas over the painter; pages are then drawn through Canvas, separated by NewPage, until
 * EndDoc or Abort closes the job. Printer indexes refer to a list of names read at construction
 * and again on Refresh. Failures are raised as EKolvarPrinterError.
 */
#include "KolvarQtPrinter.h"

#include <QApplication>
#include <QPageSize>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>

TKolvarQtPrinter::TKolvarQtPrinter()
    : FPrinter(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    Refresh();
}

TKolvarQtPrinter::~TKolvarQtPrinter() {
    // A painter that is destroyed while active ends its job normally, which would send a
    // half-finished document to the queue; hence the explicit Abort.
    if (FPainter && FPainter->isActive())
        Abort();
}

std::vector<std::string> TKolvarQtPrinter::PrinterNames() const {
    return FNames;
}

void TKolvarQtPrinter::Refresh() {
    FNames.clear();
    for (const QString& n : QPrinterInfo::availablePrinterNames())
        FNames.push_back(n.toStdString());
}

int TKolvarQtPrinter::PrinterIndex() const {
    const std::string current = FPrinter->printerName().toStdString();
    auto it = std::find(FNames.begin(), FNames.end(), current);
    // -1 means that the selected printer is not in the list as last refreshed. Passing that -1 to
    // SetPrinterIndex selects the default printer, not the current one.
    return it == FNames.end() ? -1 : static_cast<int>(it - FNames.begin());
}

void TKolvarQtPrinter::SetPrinterIndex(int index) {
    // With three names, 2 is the last valid index and 3 raises; a negative index asks for the
    // default printer.
    if (index >= static_cast<int>(FNames.size()))
        throw EKolvarPrinterError("Printer " + std::to_string(index) + " bestaat niet.");
    QString name;
    if (index >= 0)
        name = QString::fromStdString(FNames[static_cast<size_t>(index)]);
    else
        name = QPrinterInfo::defaultPrinterName();
    // Without a default printer the first listed name is taken; with an empty list the name stays
    // empty.
    if (name.isEmpty() && !FNames.empty())
        name = QString::fromStdString(FNames.front());
    if (FPrinter->printerName() != name)
        FPrinter->setPrinterName(name);
}

std::vector<std::string> TKolvarQtPrinter::PaperNames() {
    const QPrinterInfo info = QPrinterInfo::printerInfo(FPrinter->printerName());
    const QList<QPageSize> sizes = info.supportedPageSizes();
    if (info.isNull() || sizes.isEmpty())
        throw EKolvarPrinterError("De printer " + FPrinter->printerName().toStdString() +
                                  " geeft geen papierformaten.");
    std::vector<std::string> names;
    for (const QPageSize& s : sizes)
        names.push_back(s.name().toStdString());
    return names;
}

std::string TKolvarQtPrinter::PaperName() {
    return FPrinter->pageLayout().pageSize().name().toStdString();
}

void TKolvarQtPrinter::SetPaperName(const std::string& name) {
    const QString wanted = QString::fromStdString(name);
    const QList<QPageSize> sizes =
        QPrinterInfo::printerInfo(FPrinter->printerName()).supportedPageSizes();
    // Points into the list above, which must therefore live until setPageSize has copied the size.
    const QPageSize* found = nullptr;
    for (const QPageSize& s : sizes)
        if (s.name() == wanted) {
            found = &s;
            break;
        }
    // Runs only when no name matched exactly, so "a4" finds "A4", but an exact "a4" would win
    // wherever it stands in the list.
    if (!found)
        for (const QPageSize& s : sizes)
            if (s.name().compare(wanted, Qt::CaseInsensitive) == 0) {
                found = &s;
                break;
            }
    if (!found || !FPrinter->setPageSize(*found))
        throw EKolvarPrinterError("De printer " + FPrinter->printerName().toStdString() +
                                  " kent het papierformaat \"" + name + "\" niet.");
}

QPoint TKolvarQtPrinter::PrintableTopLeft() {
    // Device pixels depend on the resolution: a quarter-inch margin at 600 dots per inch gives
    // 150.
    const QRectF r = FPrinter->pageRect(QPrinter::DevicePixel);
    return QPoint(qRound(r.left()), qRound(r.top()));
}

int TKolvarQtPrinter::XDpi() {
    return FPrinter->resolution();
}
int TKolvarQtPrinter::YDpi() {
    return FPrinter->resolution();
}

void TKolvarQtPrinter::SetOrientation(TPrinterOrientation o) {
    // The platform knows no reverse orientations; they print as their plain form.
    FPrinter->setPageOrientation(o == poLandscape || o == poReverseLandscape
                                     ? QPageLayout::Landscape
                                     : QPageLayout::Portrait);
}

int TKolvarQtPrinter::Copies() const {
    return FPrinter->copyCount();
}
void TKolvarQtPrinter::SetCopies(int n) {
    FPrinter->setCopyCount(n);
}

void TKolvarQtPrinter::SetTitle(const std::string& title) {
    FPrinter->setDocName(QString::fromStdString(title));
}

void TKolvarQtPrinter::BeginDoc() {
    FPainter = std::make_unique<QPainter>();
    if (!FPainter->begin(FPrinter.get())) {
        // Leaves no trace of a job, so Canvas keeps raising.
        FPainter.reset();
        throw EKolvarPrinterError("Afdrukken op " + FPrinter->printerName().toStdString() +
                                  " kan niet beginnen.");
    }
    FCanvas = std::make_unique<TKolvarQPainterCanvas>(*FPainter);
}

void TKolvarQtPrinter::NewPage() {
    if (!FPrinter->newPage())
        throw EKolvarPrinterError("De printer kan geen nieuwe pagina beginnen.");
}

void TKolvarQtPrinter::EndDoc() {
    // The canvas draws through the painter and has to go before it.
    FCanvas.reset();
    const bool ok = FPainter && FPainter->end();
    FPainter.reset();
    // Checked after the clean-up, so a failed job is closed too. Also raised when no job was
    // begun.
    if (!ok)
        throw EKolvarPrinterError("De afdruk op " + FPrinter->printerName().toStdString() +
                                  " is niet gelukt.");
}

void TKolvarQtPrinter::Abort() {
    FCanvas.reset();
    // Must precede the painter's end, which would otherwise complete the job.
    FPrinter->abort();
    if (FPainter && FPainter->isActive())
        FPainter->end();
    FPainter.reset();
}

IKolvarCanvas& TKolvarQtPrinter::Canvas() {
    if (!FCanvas)
        throw EKolvarPrinterError("Er loopt geen afdruk.");
    return *FCanvas;
}

bool TKolvarQtPrinter::ExecPrintDialog(TPrintDialogSettings& d) {
    QPrintDialog dlg(FPrinter.get(), QApplication::activeWindow());
    dlg.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dlg.setMinMax(d.MinPage, d.MaxPage);
    FPrinter->setFromTo(d.FromPage, d.ToPage);
    // Each dialog opens on all pages, whatever range was chosen last time.
    FPrinter->setPrintRange(QPrinter::AllPages);
    FPrinter->setCopyCount(d.Copies);
    // On cancel d stays as it was, but the printer keeps the values set above.
    if (dlg.exec() != QDialog::Accepted)
        return false;
    // The two page numbers below are a user's choice only when this is true.
    d.PageRange = FPrinter->printRange() == QPrinter::PageRange;
    d.FromPage = FPrinter->fromPage();
    d.ToPage = FPrinter->toPage();
    d.Copies = FPrinter->copyCount();
    d.Collate = FPrinter->collateCopies();
    return true;
}
