// FUZZ_CHECK: a fuzz target's own check of what the code under test promises.
// A failed check names the file, line and condition on stderr and aborts, which
// both fuzz drivers (libFuzzer and FuzzDriver.cpp) take as a crash and save the
// input for.
#pragma once

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                       \
    do {                                                                                            \
        if (!(condition)) {                                                                         \
            std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                           \
        }                                                                                           \
    } while (0)
