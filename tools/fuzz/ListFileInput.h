#pragma once
// A fuzz input as the file of a list in a folder of lists, read back the way a
// run reads it: size, byte-order mark, encoding, line ends and whether the last
// line was cut off all come from ReadListFile itself, not from a copy of it.

#include "SupplierListFiles.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace fuzz {

// An in-memory file, rewritten for every input: a file on disk costs more than
// the rest of a run, and more still while the disk is busy.
inline TListSource ReadAsListFile(const TListSpec& spec, std::string_view bytes) {
    static const int fd = memfd_create("fuzz-list", 0);
    static const std::string path = "/proc/self/fd/" + std::to_string(fd);
    if (fd < 0 || ftruncate(fd, 0) != 0 ||
        pwrite(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) {
        std::perror("fuzz list file");
        std::abort();
    }
    return ReadListFile(spec, path);
}

} // namespace fuzz
