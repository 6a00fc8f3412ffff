// The checks on lists from files that stop a run before it changes anything.

#include "Hoofdscherm.h"

#include <QLabel>

// Looks for a reason to refuse the run and hands back the first problem found, or nullopt to go
// on. CheckListFiles fills FListSources, turns a refused list into a returned problem and has each
// list's format checked. CheckExpiryCounts reads that same member and compares the lists with the
// articles in the database, so it has to run second: with no sources filled in, it would find
// nothing to refuse.
std::optional<TListProblem> THoofdscherm::CheckListFiles() {
    try {
        FListSources = FLists->Sources();
    } catch (const EListRefused& e) {
        return e.Problem;
    }
    for (const TListSource& s : FListSources) {
        Log.Write("Lijst " + s.Description());
        // The captions name the built-in lists' month, which a file need not have.
        if (!s.FromFile)
            continue;
        QLabel* label = s.Spec->Kind == TListKind::Aesculaap  ? lblAesculaap
                        : s.Spec->Kind == TListKind::NLPharma ? lblNLPharma
                                                              : lblAUV;
        label->setText(QString::fromUtf8("Artikelen ") + QString::fromUtf8(s.Spec->Supplier) +
                       QString::fromUtf8(" inlezen (uit bestand)"));
        label->adjustSize();
    }
    // A second loop, so that every source is in the log and the captions are set before the first
    // format problem returns.
    for (const TListSource& s : FListSources)
        if (auto problem = CheckListFormat(s))
            return problem;
    return std::nullopt;
}

std::optional<TListProblem> THoofdscherm::CheckExpiryCounts() {
    for (const TListSource& s : FListSources) {
        if (!s.FromFile || s.Spec->Bron <= 0)
            continue;
        std::vector<std::optional<int>> numbers;
        // In SQL a NULL in VERVALLEN does not pass the <> test, so such an article is left out of
        // the count.
        auto q =
            TKolvarIBSQL::CreateAndOpen(&FENLODatabase, &trFENLO,
                                        "SELECT NUMMER FROM ARTIKEL WHERE VERVALLEN<>1 AND BRON=" +
                                            std::to_string(s.Spec->Bron));
        while (!q->Eof()) {
            numbers.push_back(q->Fields(0).IsNull() ? std::nullopt
                                                    : std::optional<int>(q->Fields(0).AsInteger()));
            q->Next();
        }
        const TExpiryCount c = CountWouldExpire(s, numbers);
        std::string line = std::string(s.Spec->FileName) + ": " + std::to_string(c.WouldExpire) +
                           " van de " + std::to_string(c.NotExpired) +
                           " artikelen die nu niet vervallen zijn, staan niet in de lijst";
        // FAllowManyExpired lets the run past this limit, but the excess is still reported and the
        // loop goes on to the next list.
        if (!TooManyWouldExpire(c)) {
            Log.Write(line + ".");
        } else if (FAllowManyExpired) {
            Log.Report(line + "; toegestaan met --sta-veel-vervallen-toe.");
        } else {
            Log.Write(line + ".");
            return TooManyExpiredProblem(s, c);
        }
    }
    return std::nullopt;
}
