// The supplier stages of the run. Each import reads its list from the lists the
// window was given and writes through the window's queries.

#include "Hoofdscherm.h"

void THoofdscherm::ImportCovetrusPrices() {}

void THoofdscherm::ImportCovetrusTiers() {}

void THoofdscherm::ImportAesculaap() {}

void THoofdscherm::ImportNLPharma() {}

void THoofdscherm::PrintDeviatingPrices() {}
