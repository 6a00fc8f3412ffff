#pragma once
// The Covetrus price list and its quantity tiers: "|"-separated lines with a
// header, prices with a decimal point. Every listed article gets one purchase row
// at quantity 1 and one per tier.

#include "ImportContext.h"

class TCovetrusImport {
public:
    explicit TCovetrusImport(const TImportContext& context) : C(context) {}
    // The stage: prices, then tiers.
    void ImportCovetrus();
    void ImportCovetrusPrices();
    void ImportCovetrusTiers();

private:
    TImportContext C;
};
