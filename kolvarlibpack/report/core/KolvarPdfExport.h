#pragma once
// Writes pages of a report's page model to a PDF file: A4 pages in millimetres,
// the four Arial-compatible font files embedded as subsets, texts measured with
// the same files so that right-aligned texts end where they end on paper.
//
// @code
//   TPdfInfo info{"Afwijkende artikelen", "Dierenkliniek De Hoeve"};
//   MaakPDF(run.Model.Items, run.Instellingen, info, "/home/x/lijst.pdf", 1,
//           run.Model.AantalPaginas);   // raises "Kan het bestand niet opslaan."
// @endcode

#include "KolvarPaintItem.h"
#include "KolvarReportSettings.h"

#include <QRawFont>

#include <array>
#include <string>

struct TPdfInfo {
    std::string Titel;  // the report name
    std::string Auteur; // the practice name
};

// The creator every report file names.
inline const std::string kPdfCreator = "Kolvar-Fenlo";

// The four font files: regular, bold, italic, bold italic (Liberation Sans found
// through fontconfig stands in for Arial). Raises when one is missing.
const std::array<std::string, 4>& PdfFontFiles();

// Text measurement from the four font files, in pixels at 96 per inch.
class TPdfFontCache {
public:
    TPdfFontCache();
    double TextWidth(int font, double points, const std::string& text) const;
    // Height of a text with its descent (the line height of the font).
    double TextHeight(int font, double points) const;

private:
    std::array<QRawFont, 4> FFonts;
};

// Writes report pages van..tot (none when tot < van: one empty page) to file.
void MaakPDF(const TPaintItemList& items, const TReportSettings& s, const TPdfInfo& info,
             const std::string& file, int van, int tot);
