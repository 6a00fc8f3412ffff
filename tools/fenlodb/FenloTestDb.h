#pragma once
// Creates a Fenlo database with the tables and rows the article update relies
// on, for the demo installation and for tests, through the embedded engine.
//
// @code
//   TFenloTestDbOptions o;
//   o.DBVersie = 78;
//   o.SeedArticles = 20;
//   CreateFenloTestDatabase("/tmp/t/fenlo.fdb", o);
// @endcode

#include <cstdint>
#include <string>
#include <vector>

// An article with a sale price of the practice's own (AFWIJKENDEVERKOOPPRIJS = 1).
struct TFenloDeviatingArticle {
    int Bron = 3;
    int Nummer = 0;
    std::string Omschrijving;    // VERKOOPOMSCHRIJVING; empty stores null
    std::string Eenheid;         // VERKOOPEENHEID; empty stores null
    std::int64_t InkoopRaw = 0;  // ten-thousandths
    int Factor = 1;              // 0 stores 0, -1 stores null
    std::int64_t VerkoopRaw = 0; // ten-thousandths
};

struct TFenloTestDbOptions {
    int DBVersie = 74;          // EIGENSCHAPPEN.DBVERSIE of the first row
    bool WithVersionRow = true; // false leaves EIGENSCHAPPEN empty
    int SeedArticles = 0;       // articles spread over the sources 1, 3 and 6
    std::vector<TFenloDeviatingArticle> DeviatingArticles; // after the seeded ones
    std::string UserName = "SYSDBA";
    std::string Password; // the embedded engine does not check it
};

// The schema script (fenlo-schema.sql), built into the library.
const char* FenloSchemaSQL();

// The statements of a script: ";" at a line end closes one; "--" lines are comments.
std::vector<std::string> SplitSqlScript(const std::string& script);

// n articles of the built-in Aesculaap list with a sale price of their own, spread
// over the list: the run marks them, so its report lists them. Some have a FACTOR
// other than 1, one has 0.
std::vector<TFenloDeviatingArticle> DeviatingArticlesFromAesculaap(int n);

// Creates the database file at path (which must not exist yet).
void CreateFenloTestDatabase(const std::string& path, const TFenloTestDbOptions& options = {});
