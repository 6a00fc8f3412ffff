#pragma once
// The supplier lists of one run: where each comes from, the checks that stop a
// run before it changes anything, and the lines each import reads. The lines
// read for the checks are handed over, not copied, so that each list is held
// once and goes when its import is done.
//
// @code
//   TRunLists lists(std::make_shared<TSupplierListFolder>(dir));
//   if (auto p = lists.CheckListFiles(log)) stop(p->Message, p->Details);
//   ...in the run transaction...
//   if (auto p = lists.CheckExpiryCounts(db, tr, log)) stop(p->Message, p->Details);
//   std::vector<std::string> lines = lists.ReadList("aesc");
// @endcode

#include "RunLog.h"
#include "SupplierListFiles.h"
#include "kolvardatabase.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

class TRunLists {
public:
    TRunLists() : FLists(std::make_shared<TEmbeddedSupplierLists>()) {}

    void SetProvider(std::shared_ptr<const ISupplierListProvider> lists) {
        FLists = std::move(lists);
    }
    // Lets lists from files mark more than a fifth of a source's articles expired.
    bool AllowManyExpired = false;

    // Before anything changes: reads the lists, logs where each comes from and
    // checks the ones from files; the first problem found, or nothing.
    std::optional<TListProblem> CheckListFiles(TRunLog& log);
    // The lists as the checks read them; empty before, or when one was refused.
    const std::vector<TListSource>& Sources() const { return FSources; }
    // In the run transaction, before the preparation: a list from a file that
    // would mark too many articles expired, unless allowed.
    std::optional<TListProblem> CheckExpiryCounts(TKolvarDatabase& db, TIBTransaction& tr,
                                                  TRunLog& log);
    // The lines of a list, once.
    std::vector<std::string> ReadList(const std::string& name);

private:
    std::shared_ptr<const ISupplierListProvider> FLists;
    std::vector<TListSource> FSources;
};
