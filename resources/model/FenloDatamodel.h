#pragma once
// The Fenlo data model the program carries, built into the executable.
//
// @code
//   TKolvarDatamodel FENLODatamodel;
//   LoadFenloDatamodel(FENLODatamodel);   // model of database version 74
// @endcode

#include <cstdint>
#include <string>

class TKolvarDatamodel;

// The database version the carried model describes.
inline constexpr std::int32_t FenloDataModelDBVersion = 74;

// The stored bytes of the carried model (resource ":/model/fenlo.datamodel").
std::string FenloStoredDataModel();

// Reads the carried model into aDataModel and sets its DBVersion.
void LoadFenloDatamodel(TKolvarDatamodel& aDataModel);
