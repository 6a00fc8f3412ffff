#pragma once

// The supplier price lists built into the program, readable as
// QFile(":/rcdata/AUVPRIJS"), ":/rcdata/AUVSTAFFEL", ":/rcdata/AESC" and ":/rcdata/NLPHARMA".
//
// @code
//   InitSupplierListResources(); // once, before the first list is opened
//   QFile list(":/rcdata/AESC");
//   list.open(QIODevice::ReadOnly);
// @endcode
//
// The lists live in a static library, whose resources are registered only when something calls
// their initialiser; do it through this function. Calling it more than once is harmless.
void InitSupplierListResources();

// The SHA-256 of a list as built in, lower-case hex, by its name in lower case
// without extension ("auvprijs"); null for an unknown name.
const char* BuiltInListSha256(const char* name);
