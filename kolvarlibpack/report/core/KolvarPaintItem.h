#pragma once
// The drawable items a report is made of, each tagged with its page, and the list
// that owns them. Positions are millimetres from the content origin; the Y of a
// text is its baseline.
//
// @code
//   TPaintItemList items;
//   TPaintItem& t = items.NieuwItem();
//   t.Soort = pkTekstLinks;
//   t.Pagina = 1;
//   t.X1 = 15; t.Y1 = 28.5; t.Tekst = "Verkoop omschrijving";
// @endcode

#include <QImage>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

enum TPaintKind : int {
    pkFont = 0,
    pkPenBreedte = 1,
    pkTekstLinks = 2,
    pkTekstRechts = 3,
    pkMoveTo = 4,
    pkLineTo = 5,
    pkPaginaEinde = 6,
    pkPenKleur = 7,
    pkPenStijl = 8,
    pkLijn = 9,
    pkRechthoek = 10,
    pkVulKleur = 11,
    pkFontKleur = 12,
    pkDriehoek = 13,
    pkEllips = 14,
    pkLeeg = 15,
    pkTekstMidden = 16,
    pkTekstInVak = 17,
    pkTitelRegel = 18,
    pkTekstBlok = 19,
    pkAfbeelding = 20,
};

// A set of font styles: bold is the lowest bit, then italic, underline, strike-out.
using TFontStyles = std::uint8_t;
constexpr TFontStyles fsBold = 1;
constexpr TFontStyles fsItalic = 2;
constexpr TFontStyles fsUnderline = 4;
constexpr TFontStyles fsStrikeOut = 8;

// A colour value: red in the lowest byte, then green, then blue; values with the
// top bit set name system colours.
using TColor = std::uint32_t;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

// Pen styles as the platform numbers them.
enum TPenStyle : int {
    psSolid = 0,
    psDash = 1,
    psDot = 2,
    psDashDot = 3,
    psDashDotDot = 4,
    psInsideFrame = 5,
    psPattern = 6,
    psClear = 7,
};

struct TPaintItem {
    int Soort = 0;
    int Pagina = 0;
    double X1 = 0, Y1 = 0;
    double X2 = 0, Y2 = 0;
    double X3 = 0, Y3 = 0;
    std::string Tekst;
    std::uint8_t FontGrootte = 0;
    int PenStijl = 0;
    double PenBreedte = 0;
    std::string FontNaam;
    TFontStyles FontStijl = 0;
    TColor Kleur = 0;
    int VertUitlijning = 0;
    int HorzUitlijning = 0;
    std::unique_ptr<QImage> Afbeelding;
};

// An ordered list that owns its items. It also keeps an index of its items by
// page, so that painting one page does not scan the items of every other page.
class TPaintItemList {
public:
    TPaintItemList() = default;
    TPaintItemList(const TPaintItemList&) = delete;
    TPaintItemList& operator=(const TPaintItemList&) = delete;

    // A new empty item at the end of the list.
    TPaintItem& NieuwItem();
    // Frees every item, the last first; the list is empty afterwards.
    void VrijAlles();

    int Count() const { return static_cast<int>(FItems.size()); }
    bool Empty() const { return FItems.empty(); }
    TPaintItem& operator[](int i) { return *FItems[static_cast<size_t>(i)]; }
    const TPaintItem& operator[](int i) const { return *FItems[static_cast<size_t>(i)]; }

    // Positions of the items of a page, in list order. Items added since the last
    // call are indexed by the page they have now, so an item's page is to be set
    // before the list is painted and not changed afterwards.
    const std::vector<int>& ItemsOfPage(int page) const;

private:
    std::vector<std::unique_ptr<TPaintItem>> FItems;
    mutable std::map<int, std::vector<int>> FByPage;
    mutable size_t FIndexed = 0;
};
