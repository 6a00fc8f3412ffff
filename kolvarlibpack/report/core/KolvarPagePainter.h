#pragma once
// Paints pages of a report on a canvas: the one painter of screen, printer and
// test images. Only the mapping from millimetres to device pixels differs.
//
// @code
//   TPaintMapping m = TPaintMapping::Printer(settings, metrics);
//   TekenPaginas(model.Items, canvas, m, 1, model.AantalPaginas,
//                [&] { printer.NewPage(); });
// @endcode

#include "KolvarCanvas.h"
#include "KolvarPaintItem.h"
#include "KolvarReportSettings.h"

#include <QPoint>
#include <QRect>

#include <functional>

// Device metrics of a report run: printer and screen resolution, the printer's
// offsets, the preview zoom.
struct TDeviceMetrics {
    bool HeeftPrinter = false;
    int BewaardePrinter = -1;
    std::string BewaardPapier;
    double PrinterPxPerMmX = 600 / 25.4;
    double PrinterPxPerMmY = 600 / 25.4;
    double SchermPxPerMmX = 96 / 25.4;
    double SchermPxPerMmY = 96 / 25.4;
    double PrinterOffsetX = 10;
    double PrinterOffsetY = 10;
    double Vergroting = 1;
};

// Rounds to the nearest integer, ties to even.
int RoundEven(double v);

struct TPaintMapping {
    bool NaarScherm = false;
    double OffX = 0, OffY = 0;
    double Sx = 1, Sy = 1;
    double Z = 1;

    QPoint Device(double x, double y) const {
        return QPoint(RoundEven((OffX + x) * Sx * Z), RoundEven((OffY + y) * Sy * Z));
    }

    static TPaintMapping Screen(const TReportSettings& s, const TDeviceMetrics& m);
    // On paper, label printers of the SLP kinds move everything down.
    static TPaintMapping Printer(const TReportSettings& s, const TDeviceMetrics& m);
};

// Paints pages van..tot (nothing when tot < van). On the printer every page end
// before tot starts a new printer page through nieuwePrinterPagina; on screen the
// whole panel (schermVlak) is filled white first.
void TekenPaginas(const TPaintItemList& items, IKolvarCanvas& canvas, const TPaintMapping& m,
                  int van, int tot, const std::function<void()>& nieuwePrinterPagina,
                  const QRect& schermVlak = {});
