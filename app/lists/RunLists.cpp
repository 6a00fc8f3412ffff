/*
 * Keeps the lists of one run between the checks and the imports. CheckListFiles fills FSources and
 * comes first, since CheckExpiryCounts has nothing to go through while it is empty. ReadList then
 * moves the lines out, so both checks must be done by that time.
 */
#include "RunLists.h"

std::optional<TListProblem> TRunLists::CheckListFiles(TRunLog& log) {
    try {
        FSources = FLists->Sources();
    } catch (const EListRefused& e) {
        // The assignment was not reached, so FSources is as it was before the call. Other
        // exceptions pass on to the caller.
        return e.Problem;
    }
    // Every source is logged before the first format check, so the log of a stopped run still
    // shows them all.
    for (const TListSource& s : FSources)
        log.Write("Lijst " + s.Description());
    for (const TListSource& s : FSources)
        if (auto problem = CheckListFormat(s))
            return problem;
    return std::nullopt;
}

std::optional<TListProblem> TRunLists::CheckExpiryCounts(TKolvarDatabase& db, TIBTransaction& tr,
                                                         TRunLog& log) {
    for (const TListSource& s : FSources) {
        if (!s.FromFile || s.Spec->Bron <= 0)
            continue;
        std::vector<std::optional<int>> numbers;
        auto q =
            TKolvarIBSQL::CreateAndOpen(&db, &tr,
                                        "SELECT NUMMER FROM ARTIKEL WHERE VERVALLEN<>1 AND BRON=" +
                                            std::to_string(s.Spec->Bron));
        while (!q->Eof()) {
            // An article without a number is kept as an empty entry, because it counts as not
            // named by the list.
            numbers.push_back(q->Fields(0).IsNull() ? std::nullopt
                                                    : std::optional<int>(q->Fields(0).AsInteger()));
            q->Next();
        }
        const TExpiryCount c = CountWouldExpire(s, numbers);
        std::string line = std::string(s.Spec->FileName) + ": " + std::to_string(c.WouldExpire) +
                           " van de " + std::to_string(c.NotExpired) +
                           " artikelen die nu niet vervallen zijn, staan niet in de lijst";
        if (!TooManyWouldExpire(c)) {
            log.Write(line + ".");
        } else if (AllowManyExpired) {
            log.Report(line + "; toegestaan met --sta-veel-vervallen-toe.");
        } else {
            log.Write(line + ".");
            return TooManyExpiredProblem(s, c);
        }
    }
    return std::nullopt;
}

std::vector<std::string> TRunLists::ReadList(const std::string& name) {
    const TListSpec* spec = FindListSpec(name);
    // Moving empties s.Lines, so a second request for the same list goes to the provider, as does
    // a name without a spec.
    for (TListSource& s : FSources)
        if (spec && s.Spec == spec && !s.Lines.empty())
            return std::move(s.Lines);
    return FLists->Lines(name);
}
