// Any byte stream: the reader either builds a model or raises EIBDatamodelError,
// and what it built writes back to bytes that read and write to themselves.

#include "KolvarDatamodel.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TModel model;
    try {
        ReadStoredDataModel(model, bytes);
    } catch (const EIBDatamodelError&) {
        if (model.Entities.Count() != 0)
            std::abort(); // a failed read leaves no half model
        return 0;
    }
    const std::string once = WriteStoredDataModel(model);
    TModel again;
    ReadStoredDataModel(again, once);
    if (WriteStoredDataModel(again) != once)
        std::abort();
    // Texts only shrink (cut at a zero byte); everything else keeps its size.
    if (once.size() > size)
        std::abort();
    return 0;
}
