#pragma once
// Tests that need something of the machine beside the program (the Firebird
// servers on loopback, a CUPS queue, Xvfb) skip without it on a developer's
// machine. Where the run promises it, KOLVAR_TEST_REQUIRE names it ("servers cups
// xvfb") and a missing one fails the test instead of turning it green.
//
// @code
//   if (!std::getenv("KOLVAR_TEST_FB_SERVER"))
//       KOLVAR_SKIP_UNLESS_REQUIRED("servers", "no Firebird server on loopback");
// @endcode

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

inline bool KolvarTestRequired(const char* facility) {
    const char* list = std::getenv("KOLVAR_TEST_REQUIRE");
    if (!list)
        return false;
    return (" " + std::string(list) + " ").find(" " + std::string(facility) + " ") !=
           std::string::npos;
}

#define KOLVAR_SKIP_UNLESS_REQUIRED(facility, why)                                                 \
    do {                                                                                           \
        if (KolvarTestRequired(facility))                                                          \
            FAIL() << why << " (KOLVAR_TEST_REQUIRE names " << facility << ")";                    \
        GTEST_SKIP() << why;                                                                       \
    } while (0)
