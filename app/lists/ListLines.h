#pragma once
// One reader per supplier-list format: what a line says, read once and the way
// its import uses it. The imports apply these readings and the checks on list
// files judge a file by the same ones, so a line the checks let through is a line
// the import can go on from.
//
// @code
//   const TAesculaapLine l = ReadAesculaapLine(line);
//   if (!l.KeyValid()) countError(l.KeyProblem());
//   if (!l.Applies()) return;
//   if (!l.Price) stop(l.PriceProblem());   // the import cannot go on
//   write(l.Nummer, l.Description, *l.Price, l.VatClass);
// @endcode

#include "KolvarCurrency.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class TListKind { CovetrusPrices, CovetrusTiers, Aesculaap, NLPharma };

// The fields of a ";"-separated line, each as GetQuotedField with a double quote
// gives it; of a "|"-separated line, as GetField gives it. Views into line.
void SplitQuotedFields(std::string_view line, std::vector<std::string_view>& fields);
void SplitBarFields(std::string_view line, std::vector<std::string_view>& fields);

// The fields a line of the list must have for its import to read it.
int FieldsNeeded(TListKind kind);

// Aesculaap: number;description;active;price;VAT class;group;registration.
struct TAesculaapLine {
    int Fields = 0;
    int Nummer = 0;          // 0 when field 1 does not convert
    std::string Description; // trimmed, blanks compressed
    std::string ActiveText;
    int Active = 0; // 0 when it does not convert
    std::string PriceText;
    std::optional<TCurrency> Price; // none when it does not convert
    int VatClass = 0;               // field 5 as it stands; 0 when it does not convert

    bool KeyValid() const { return Nummer > 0 && !Description.empty(); }
    std::string KeyProblem() const;
    bool Applies() const { return KeyValid() && Active == 1; }
    std::string PriceProblem() const;
};
TAesculaapLine ReadAesculaapLine(const std::string& line);

// NL Pharma: number;description;price;VAT text;brand;barcode;registration;V;
struct TNLPharmaLine {
    int Fields = 0;
    int Nummer = 0;
    std::string Description;
    std::string PriceText;
    std::optional<TCurrency> Price;
    // From the VAT text's first character: 2 for class 1, 3 for any other digit;
    // none (with the reason) when the text is empty or does not begin with one.
    std::optional<int> BtwId;
    std::string VatProblem;

    bool KeyValid() const { return Nummer > 0 && !Description.empty(); }
    std::string KeyProblem() const;
    bool Applies() const { return KeyValid(); }
    std::string PriceProblem() const;
};
TNLPharmaLine ReadNLPharmaLine(const std::string& line);

// Covetrus prices: 29 "|"-separated fields; field 18 "1" marks a line to apply.
struct TCovetrusPriceLine {
    int Fields = 0;
    int Nummer = -1; // -1 when field 8 does not convert
    // Field 1 with blanks compressed, cut to 80 bytes (not yet cased).
    std::string Description;
    std::string PriceText;
    TCurrency Price{}; // 0 for an empty field, "0" or an amount that does not convert
    bool PriceReads = true;
    bool Active = false; // field 18 is exactly "1"
    std::string VatText;
    std::optional<int> VatClass; // field 6 as an integer
    std::string Unit;            // field 4 lower-cased, compressed, cut, first letter upper
    std::string Leverancier;     // field 2, 40 bytes
    std::string RegNummer;       // field 9, 20 bytes
    std::string Barcode;         // field 11, bytes 33 to 127, 25 bytes

    bool KeyValid() const { return Nummer > 0 && !Description.empty(); }
    std::string KeyProblem() const;
    bool Applies() const { return KeyValid() && Active; }
    std::string PriceProblem() const;
    std::string VatProblem() const;
};
TCovetrusPriceLine ReadCovetrusPriceLine(const std::string& line);

// Covetrus tiers: number|quantity|price|"1"|name|from|to|"0".
struct TCovetrusTierLine {
    int Fields = 0;
    int Nummer = -1;
    bool Used = false; // field 4 is "1" and field 8 is "0"
    std::string AantalText, PriceText;
    std::optional<int> Aantal;
    std::optional<TCurrency> Price; // two decimals, a finer price rounded

    bool Applies() const { return Nummer > 0 && Used; }
    // Why the import cannot write the tier, or empty.
    std::string ValueProblem() const;
};
TCovetrusTierLine ReadCovetrusTierLine(const std::string& line);

// The article number of a line as its import reads it: 0 (Aesculaap, NL Pharma)
// or -1 (Covetrus) when it does not convert.
int LineNummer(TListKind kind, const std::string& line);
// The numbers above 0 that more than one line names, ascending.
std::vector<int> RepeatedNumbers(TListKind kind, const std::vector<std::string>& lines);

// The first n bytes of a UTF-8 text, a character the limit would cut in two left
// out whole.
std::string LeftUtf8(const std::string& s, int n);
