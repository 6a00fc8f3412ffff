// The deviating-price report, which joins the run later.

#include "Hoofdscherm.h"

void THoofdscherm::PrintDeviatingPrices() {}
