#pragma once
// The report of the articles with a sale price of the practice's own that this
// run's lists named, printed after the run's commit (a trial run previews it).
// Without a printer it becomes a PDF in the user's documents folder.

#include "ReportContext.h"

class TKolvarReportBase;

class TDeviatingPriceReport {
public:
    explicit TDeviatingPriceReport(const TReportContext& context) : C(context) {}
    // The report's header, paper and style; printing is the caller's choice.
    static void Configure(TKolvarReportBase& report);
    void PrintDeviatingPrices(TKolvarReportBase& report);

private:
    TReportContext C;
};
