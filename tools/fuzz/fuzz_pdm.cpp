// Any file: the import ends (success or failure message), never crashes, hangs
// or reads outside its data; with the first byte it picks UpdateModel.

#include "KolvarDatamodelPDM.h"
#include "KolvarMessages.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

TModel BaseModel() {
    TModel m;
    for (int t = 1; t <= 3; ++t) {
        TEntity& e = m.Entities.AddNew();
        e.Id = t;
        e.TableName = "T" + std::to_string(t);
        for (int c = 1; c <= 3; ++c) {
            TDefField& f = e.Fields.AddNew();
            f.Id = t * 10 + c;
            f.UseCollate = true;
        }
        e.Indexes.AddNew().Id = t * 10 + 5;
        e.Relations.AddNew().Id = 100 + t;
    }
    return m;
}

std::string FilePath() {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/kolvar-fuzz-pdm-" +
           std::to_string(::getpid()) + ".pdm";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const TModel base = BaseModel();
    static const std::string path = FilePath();
    static int boxes = 0;
    static bool quiet = [] {
        SetKolvarMessageHandlers({nullptr, [](TKolvarBoxKind, const std::string&) { ++boxes; }});
        return true;
    }();
    (void)quiet;

    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (size > 1)
        std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);

    TPDM pdm(&base);
    pdm.UpdateModel = size > 0 && (data[0] & 1);
    pdm.SetFileName(path);
    const int before = boxes;
    pdm.ImportPDM();
    if (boxes != before + 1)
        std::abort(); // every import reports exactly once
    // What the import built must be writable unless a text is too long to store.
    try {
        (void)WriteStoredDataModel(pdm.Model());
    } catch (const EIBDatamodelError&) {
    }
    return 0;
}
