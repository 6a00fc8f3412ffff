// The Covetrus price list and its quantity tiers.

#include "Hoofdscherm.h"

void THoofdscherm::ImportCovetrusPrices() {}

void THoofdscherm::ImportCovetrusTiers() {}
