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
// The lists live in a static library; a linker may drop resource data that nothing refers to,
// so the program registers them explicitly. Calling this more than once is harmless.
void InitSupplierListResources();
