#pragma once
// "Prijswijzigingen": the prices that moved in this run, biggest rise in sale
// price first. A real run saves it as a PDF beside its change list; a trial run
// previews it where someone can close the preview.

#include "ChangeList.h"
#include "ReportContext.h"

#include <filesystem>

class TPriceChangeReport {
public:
    explicit TPriceChangeReport(const TReportContext& context) : C(context) {}
    // pdf: the file beside the change list; empty without a log.
    void ReportPriceChanges(const TChangeList& changes, const std::filesystem::path& pdf);

private:
    TReportContext C;
};
