/*
 * Draws a range of report pages into an A4 PDF in memory, rewrites its document information and
 * saves it. MaakPDF fetches each page's item indexes, draws the pictures and then feeds the other
 * items in list order to TPdfPageWriter, which carries font, colour and line width from item to
 * item. Measuring and drawing both start from the paths PdfFontFiles finds, so alignment fits the
 * drawn text. ReplaceInfo needs the finished bytes and therefore runs after the painter has ended.
 */
#include "KolvarPdfExport.h"

#include "KolvarErrors.h"

#include <QBuffer>
#include <QDateTime>
#include <QFontDatabase>
#include <QImageReader>
#include <QImageWriter>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>

#include <fontconfig/fontconfig.h>

#include <memory>
#include <optional>

namespace {

// Device units of the writer; lengths are millimetres converted to these.
constexpr int kDpi = 1200;
// At 1200 units per inch a millimetre is about 47.24 units, so the 210 mm width of A4 comes to
// about 9921.
constexpr double kPerMm = kDpi / 25.4;

// The order is the font index used throughout: 1 is bold, 2 italic, 3 both. WriterFont and the
// pkFont case rely on it.
const char* const kStyles[4] = {"Regular", "Bold", "Italic", "Bold Italic"};

std::string FindFontFile(const char* style) {
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pat(FcPatternCreate(),
                                                                &FcPatternDestroy);
    FcPatternAddString(pat.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("Liberation Sans"));
    FcPatternAddString(pat.get(), FC_STYLE, reinterpret_cast<const FcChar8*>(style));
    FcConfigSubstitute(nullptr, pat.get(), FcMatchPattern);
    FcDefaultSubstitute(pat.get());
    FcResult res = FcResultNoMatch;
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(
        FcFontMatch(nullptr, pat.get(), &res), &FcPatternDestroy);
    // These strings belong to the match pattern, so the path is copied into the returned string
    // before the pattern is destroyed.
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    FcChar8* found = nullptr;
    // fontconfig always offers some font; only the face asked for will do.
    if (match && FcPatternGetString(match.get(), FC_FILE, 0, &file) == FcResultMatch &&
        FcPatternGetString(match.get(), FC_FAMILY, 0, &family) == FcResultMatch &&
        FcPatternGetString(match.get(), FC_STYLE, 0, &found) == FcResultMatch &&
        QString::fromUtf8(reinterpret_cast<const char*>(family)) == "Liberation Sans" &&
        QString::fromUtf8(reinterpret_cast<const char*>(found)) == style)
        return reinterpret_cast<const char*>(file);
    throw EKolvarexception(std::string("Lettertype niet gevonden: Liberation Sans ") + style);
}

// Fonts for the writer: the registered files, unhinted and without kerning, so
// that the widths in the document are the widths the cache measures.
const std::array<QString, 4>& RegisteredFamilies() {
    static const std::array<QString, 4> families = [] {
        std::array<QString, 4> f;
        for (int i = 0; i < 4; ++i) {
            const int id = QFontDatabase::addApplicationFont(
                QString::fromStdString(PdfFontFiles()[static_cast<size_t>(i)]));
            const QStringList names = QFontDatabase::applicationFontFamilies(id);
            f[static_cast<size_t>(i)] = names.isEmpty() ? QString("Liberation Sans") : names[0];
        }
        return f;
    }();
    return families;
}

// Font merging is off because TextWidth measures the glyphs of one file; a glyph borrowed from
// another font would have a different width.
QFont WriterFont(int index, double points) {
    QFont f(RegisteredFamilies()[static_cast<size_t>(index)]);
    f.setBold(index == 1 || index == 3);
    f.setItalic(index == 2 || index == 3);
    f.setPointSizeF(points);
    f.setKerning(false);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

QColor PdfColour(TColor k) {
    if (k == 0x80000005u) // the system's window background
        return Qt::white;
    return QColor(static_cast<int>(k & 0xFF), static_cast<int>((k >> 8) & 0xFF),
                  static_cast<int>((k >> 16) & 0xFF));
}

// A PDF text string: UTF-16BE with its byte-order mark, in hex.
QByteArray PdfString(const std::string& s) {
    QByteArray out = "<FEFF";
    // Setting bit 16 forces five hex digits and mid(1) drops the leading 1, which keeps the zeros:
    // A is 0x41, becomes 10041 and is written as 0041. A character outside the basic plane comes
    // out as its surrogate pair.
    for (const QChar c : QString::fromStdString(s))
        out += QByteArray::number(c.unicode() | 0x10000u, 16).mid(1).toUpper();
    return out + ">";
}

// Qt's writer names itself as producer and knows no author: the document
// information is written anew as an update appended to the file.
void ReplaceInfo(QByteArray& pdf, const TPdfInfo& info, const QDateTime& created) {
    // The last trailer and startxref describe the current state of the file. If they or the
    // numbers read from them are not found, the bytes stay unchanged.
    const qsizetype t = pdf.lastIndexOf("trailer");
    const qsizetype sx = pdf.lastIndexOf("startxref");
    if (t < 0 || sx < t)
        return;
    const QString trailer = QString::fromLatin1(pdf.mid(t, sx - t));
    const auto num = [&](const char* key) {
        const QRegularExpressionMatch m =
            QRegularExpression(QString("/%1\\s+(\\d+)").arg(key)).match(trailer);
        return m.hasMatch() ? m.captured(1).toLongLong() : -1;
    };
    const long long size = num("Size"), root = num("Root"), infoObj = num("Info");
    const QRegularExpressionMatch prev =
        QRegularExpression("startxref\\s+(\\d+)").match(QString::fromLatin1(pdf.mid(sx)));
    if (size < 0 || root < 0 || infoObj < 0 || !prev.hasMatch())
        return;

    // The offset is in seconds: 7200 gives +02'00' and -12600 gives -03'30', the sign being
    // written apart from the absolute value.
    const int offset = created.offsetFromUtc();
    const QString date = created.toString("yyyyMMddHHmmss") + (offset < 0 ? "-" : "+") +
                         QString("%1'%2'")
                             .arg(std::abs(offset) / 3600, 2, 10, QChar('0'))
                             .arg(std::abs(offset) % 3600 / 60, 2, 10, QChar('0'));
    if (!pdf.endsWith('\n'))
        pdf += '\n';
    // The new object reuses the number of the old information object, so /Size stays right and the
    // appended table entry overrides the earlier one. The offset is taken before the object is
    // added, as the entry must point at its first byte.
    const qsizetype objAt = pdf.size();
    pdf += QByteArray::number(infoObj) + " 0 obj\n<<\n/Title " + PdfString(info.Titel) +
           "\n/Author " + PdfString(info.Auteur) + "\n/Creator " + PdfString(kPdfCreator) +
           "\n/CreationDate (D:" + date.toLatin1() + ")\n>>\nendobj\n";
    const qsizetype xrefAt = pdf.size();
    // A table entry has to be exactly 20 bytes, with a space and a newline as its line end; an
    // offset of 51234 is written as 0000051234. /Prev below leads to the earlier table for the
    // objects not listed here.
    pdf += "xref\n" + QByteArray::number(infoObj) + " 1\n" +
           QByteArray::number(objAt).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<<\n/Size " + QByteArray::number(size) + "\n/Info " +
           QByteArray::number(infoObj) + " 0 R\n/Root " + QByteArray::number(root) +
           " 0 R\n/Prev " + prev.captured(1).toLatin1() + "\n>>\nstartxref\n" +
           QByteArray::number(xrefAt) + "\n%%EOF\n";
}

void SaveFile(const std::string& file, const QByteArray& data) {
    // QSaveFile writes to a temporary file and replaces the target at commit, so a failed write
    // leaves an existing file as it was, except in the direct-write fallback.
    QSaveFile f(QString::fromStdString(file));
    // A folder that takes no temporary file may still take the file itself.
    f.setDirectWriteFallback(true);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.commit())
        throw EKolvarexception("Kan het bestand niet opslaan.",
                               "Mogelijk is het bestand nog geopend in een ander programma.");
}

// Draws items one at a time. Font, Size, Fill and LineWidth carry over between items and pages, so
// one instance has to see the items in list order.
class TPdfPageWriter {
public:
    TPdfPageWriter(QPainter& p, const TPdfFontCache& cache, const TReportSettings& s)
        : P(p), Cache(cache), ML(s.MargeLeft), MT(s.MargeTop) {
        SetFont();
    }

    void Write(const TPaintItem& it) {
        switch (it.Soort) {
        case pkFont:
            Size = it.FontGrootte;
            Fill = PdfColour(it.Kleur);
            // Both styles together are tested first, or bold italic would end up as plain bold.
            Font = (it.FontStijl & fsBold) && (it.FontStijl & fsItalic) ? 3
                   : (it.FontStijl & fsBold)                            ? 1
                   : (it.FontStijl & fsItalic)                          ? 2
                                                                        : 0;
            SetFont();
            break;
        case pkPenBreedte:
            LineWidth = it.PenBreedte;
            break;
        case pkTekstLinks:
            Text(it.Tekst, ML + it.X1, MT + it.Y1);
            break;
        case pkTekstRechts:
            // Text draws from the left end, so the measured width is taken off: a text of 30 mm
            // with X1 at 100 starts 70 mm from the content origin, or at 85 when centred.
            Text(it.Tekst, ML + it.X1 - Width(it.Tekst), MT + it.Y1);
            break;
        case pkTekstMidden:
            Text(it.Tekst, ML + it.X1 - Width(it.Tekst) * 0.5, MT + it.Y1);
            break;
        // The three kinds set the same Fill, as pkFont does, so the latest of them decides the
        // colour of the next text or rectangle.
        case pkPenKleur:
        case pkVulKleur:
        case pkFontKleur:
            Fill = PdfColour(it.Kleur);
            break;
        case pkLijn: {
            QPen pen(Qt::black);
            pen.setWidthF(LineWidth * kPerMm);
            P.setPen(pen);
            P.drawLine(Pt(ML + it.X1, MT + it.Y1), Pt(ML + it.X2, MT + it.Y2));
            break;
        }
        case pkRechthoek:
            P.fillRect(QRectF(Pt(ML + it.X1, MT + it.Y1), Pt(ML + it.X2, MT + it.Y2)), Fill);
            break;
        case pkTekstInVak:
            TextInBox(it);
            break;
        default: // the rest has no form in a document
            break;
        }
    }

    // Draws the image after a JPEG round trip in memory; RGB32 is used as JPEG has no alpha
    // channel. A null image, a failed encoding or an empty box draws nothing.
    void Picture(const TPaintItem& it) {
        if (!it.Afbeelding || it.Afbeelding->isNull())
            return;
        QByteArray jpeg;
        QBuffer buf(&jpeg);
        buf.open(QIODevice::WriteOnly);
        QImageWriter w(&buf, "jpeg");
        w.setQuality(90);
        QImage img;
        if (!w.write(it.Afbeelding->convertToFormat(QImage::Format_RGB32)) ||
            !img.loadFromData(jpeg, "JPEG"))
            return;
        const double pw = img.width(), ph = img.height();
        const double x = ML + it.X1, y = MT + it.Y1;
        double w2 = it.X2 - it.X1, h = it.Y2 - it.Y1;
        if (w2 <= 0 || h <= 0)
            return;
        // Fits the image inside the box undistorted, anchored at the top left. For 400x200 pixels
        // in a 60x20 box, 0.33 is at most 0.5, so the height stays 20 and the width becomes 40; in
        // a 20x20 box the width stays 20 and the height becomes 10.
        if (h / w2 <= ph / pw)
            w2 = h * pw / ph;
        else
            h = w2 * ph / pw;
        P.drawImage(QRectF(Pt(x, y), Pt(x + w2, y + h)), img);
    }

private:
    static QPointF Pt(double xmm, double ymm) { return {xmm * kPerMm, ymm * kPerMm}; }
    double Width(const std::string& t) const { return Cache.TextWidth(Font, Size, t) * 25.4 / 96; }
    void SetFont() { P.setFont(WriterFont(Font, Size)); }
    void Text(const std::string& t, double xmm, double ymm) {
        // Text takes the pen's colour and pkLijn leaves a black pen behind, so the pen is set for
        // each text.
        P.setPen(Fill);
        P.drawText(Pt(xmm, ymm), QString::fromStdString(t));
    }
    void TextInBox(const TPaintItem& it) {
        const double hh = Cache.TextHeight(Font, Size) * 25.4 / 96;
        // The height of "W" alone: the font's ascent.
        const double hw = hh - DescentMm();
        double y = MT + it.Y1 + hh;
        switch (it.VertUitlijning) {
        case 1:
            y = MT + it.Y1 + (it.Y2 - it.Y1) * 0.5 - hh * 0.5;
            break;
        case 2:
            y = MT + it.Y1 + (it.Y2 - it.Y1) * 0.5 - hw * 0.5;
            break;
        case 3:
            y = MT + it.Y2 - hh;
            break;
        default:
            break;
        }
        const double tw = Width(it.Tekst);
        // For a box from 10 to 50 and a text 10 wide, the left end is 25 when centred (1), 40 when
        // right-aligned (2) and otherwise 10, each plus the left margin.
        const double x = it.HorzUitlijning == 1   ? ML + it.X1 + (it.X2 - it.X1) * 0.5 - tw * 0.5
                         : it.HorzUitlijning == 2 ? ML + it.X2 - tw
                                                  : ML + it.X1;
        Text(it.Tekst, x, y);
    }
    double DescentMm() const {
        QRawFont f = QRawFont::fromFont(WriterFont(Font, Size));
        // Uses the cache's scale, where 12 points are 16 pixels, so the descent fits the height it
        // is subtracted from.
        f.setPixelSize(Size * 96.0 / 72.0);
        return f.descent() * 25.4 / 96;
    }

    QPainter& P;
    const TPdfFontCache& Cache;
    const double ML, MT;
    int Font = 0;
    double Size = 10;
    double LineWidth = 1.0;
    QColor Fill = Qt::black;
};

} // namespace

// The result is stored only once all four faces are found, so after a failure the next call
// searches again instead of returning empty paths.
const std::array<std::string, 4>& PdfFontFiles() {
    static std::optional<std::array<std::string, 4>> files;
    if (!files) {
        std::array<std::string, 4> f;
        for (size_t i = 0; i < 4; ++i)
            f[i] = FindFontFile(kStyles[i]);
        files = f;
    }
    return *files;
}

TPdfFontCache::TPdfFontCache() {
    for (size_t i = 0; i < 4; ++i) {
        FFonts[i] = QRawFont(QString::fromStdString(PdfFontFiles()[i]), 12, QFont::PreferNoHinting);
        if (!FFonts[i].isValid())
            throw EKolvarexception("Lettertype kan niet gelezen worden: " + PdfFontFiles()[i]);
    }
}

double TPdfFontCache::TextWidth(int font, double points, const std::string& text) const {
    // Sizing a copy leaves the cached font as it was; the 12 given in the constructor is just a
    // start value.
    QRawFont f = FFonts[static_cast<size_t>(font)];
    f.setPixelSize(points * 96.0 / 72.0);
    // Characters map straight to glyphs and their advances are added up without kerning, which is
    // why WriterFont turns kerning off.
    const QList<quint32> glyphs = f.glyphIndexesForString(QString::fromStdString(text));
    double w = 0;
    for (const QPointF& a : f.advancesForGlyphIndexes(glyphs))
        w += a.x();
    return w;
}

double TPdfFontCache::TextHeight(int font, double points) const {
    QRawFont f = FFonts[static_cast<size_t>(font)];
    f.setPixelSize(points * 96.0 / 72.0);
    return f.ascent() + f.descent();
}

void MaakPDF(const TPaintItemList& items, const TReportSettings& s, const TPdfInfo& info,
             const std::string& file, int van, int tot) {
    QByteArray pdf;
    std::exception_ptr failure;
    {
        auto cache = std::make_unique<TPdfFontCache>();
        // The buffer, writer and painter live in this block, so they are finished and gone before
        // pdf is read and the trailer that ReplaceInfo looks for has been written.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(QString::fromStdString(info.Titel));
        writer.setCreator(QString::fromStdString(kPdfCreator));
        writer.setResolution(kDpi);
        // Without page margins the painter's origin is the corner of the sheet; the report's own
        // margins are added by TPdfPageWriter.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter));
        QPainter painter;
        try {
            if (!painter.begin(&writer))
                throw EKolvarexception(
                    "Kan het bestand niet opslaan.",
                    "Mogelijk is het bestand nog geopend in een ander programma.");
            TPdfPageWriter w(painter, *cache, s);
            for (int p = van; p <= tot; ++p) {
                const std::vector<int>& page = items.ItemsOfPage(p);
                // Pictures go first so that the page's texts, lines and rectangles lie on top of
                // them. In the second loop Write passes over them through its default case.
                for (int i : page)
                    if (items[i].Soort == pkAfbeelding)
                        w.Picture(items[i]);
                for (int i : page) {
                    if (items[i].Soort == pkPaginaEinde) {
                        // With a marker on each of pages 1 to 3, newPage runs after 1 and 2, so no
                        // blank sheet follows the last page.
                        if (p < tot)
                            writer.newPage();
                    } else {
                        w.Write(items[i]);
                    }
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
        cache.reset();
        if (painter.isActive())
            painter.end();
    }
    // The document is saved also after a failure; that failure is the one reported.
    try {
        ReplaceInfo(pdf, info, QDateTime::currentDateTime());
        SaveFile(file, pdf);
    } catch (...) {
        if (!failure)
            throw;
    }
    if (failure)
        std::rethrow_exception(failure);
}
