#include "NewIds.h"

#include <functional>

#include "KolvarErrors.h"
#include "KolvarIBDatabase.h"
#include "KolvarIBError.h"
#include "KolvarMessages.h"

namespace {

int ShownOnFailure(const TKolvarDatabase& db, const std::function<int()>& draw) {
    const auto shown = [](const std::exception& e) {
        KolvarShowFoutmelding("Het is niet mogelijk om een id voor de administratie te krijgen.",
                              e.what());
        return -1;
    };
    try {
        return draw();
    } catch (const EKolvarAssertion&) {
        throw;
    } catch (const EKolvarIBError& e) {
        // Nothing can be allocated any more, nor can the caller go on: its own
        // work ends, with the reason, where it can say at which stage.
        if (e.IsConnectionLost())
            throw;
        return shown(e);
    } catch (const std::exception& e) {
        // Not open: nothing was tried, the caller is wrong to ask.
        if (!db.Connected())
            throw;
        return shown(e);
    }
}

} // namespace

int NewIdOrMessage(TKolvarDatabase& db, const std::string& table) {
    return ShownOnFailure(db, [&] { return db.GetNewId(table); });
}

int NewIdsOrMessage(TKolvarDatabase& db, const std::string& table, int count,
                    TIBTransaction* within) {
    return ShownOnFailure(db, [&] { return db.GetNewIds(table, count, within); });
}
