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

#include <string>
#include <vector>

struct TFenloTestDbOptions {
    int DBVersie = 74;          // EIGENSCHAPPEN.DBVERSIE of the first row
    bool WithVersionRow = true; // false leaves EIGENSCHAPPEN empty
    int SeedArticles = 0;       // articles spread over the sources 1, 3 and 6
    std::string UserName = "SYSDBA";
    std::string Password; // the embedded engine does not check it
};

// The schema script (fenlo-schema.sql), built into the library.
const char* FenloSchemaSQL();

// The statements of a script: ";" at a line end closes one; "--" lines are comments.
std::vector<std::string> SplitSqlScript(const std::string& script);

// Creates the database file at path (which must not exist yet).
void CreateFenloTestDatabase(const std::string& path, const TFenloTestDbOptions& options = {});
