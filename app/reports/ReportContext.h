#pragma once
// What the run's reports read and write through.

#include "RunLog.h"
#include "RunProgress.h"
#include "kolvardatabase.h"

class TKolvarDatamodel;

struct TReportContext {
    TKolvarDatabase& Db;
    TIBTransaction& Tr;
    TKolvarDatamodel& Model;
    TRunLog& Log;
    TRunProgress& Progress;
    // A trial run: its reports are previewed and its reading is rolled back.
    bool DryRun;
};
