// fenlo-modelgen PDM FLAGS OUT: writes the stored data model built from the design
// file and the column flags to OUT.

#include "FenloModelGen.h"

#include <cstdio>
#include <exception>
#include <fstream>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s fenlo.pdm fenlo.flags fenlo.datamodel\n", argv[0]);
        return 2;
    }
    try {
        TModel model = BuildModelFromSources(argv[1], argv[2]);
        // Import and serialization finish before the output is opened and truncated, so an
        // exception from either leaves an existing file untouched.
        std::string bytes = WriteStoredDataModel(model);
        std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Closing flushes the buffer, so the check below also catches a write that fails only
        // then, such as on a full disk.
        out.close();
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", argv[3]);
            return 1;
        }
        int columns = 0;
        for (const auto& e : model.Entities)
            columns += e->Fields.Count();
        std::printf("%s: %d tables, %d columns, %zu bytes\n", argv[3], model.Entities.Count(),
                    columns, bytes.size());
        return 0;
    } catch (const std::exception& e) {
        // Import and flag errors arrive here and end with 1, like a failed write; 2 is kept for
        // wrong usage.
        std::fprintf(stderr, "fenlo-modelgen: %s\n", e.what());
        return 1;
    }
}
