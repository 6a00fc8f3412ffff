// The Covetrus stage and the report, which join the run later.

#include "Hoofdscherm.h"

void THoofdscherm::ImportCovetrusPrices() {}

void THoofdscherm::ImportCovetrusTiers() {}

void THoofdscherm::PrintDeviatingPrices() {}
