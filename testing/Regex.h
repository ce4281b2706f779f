// <regex> for the tests. GCC 12 reports a known false positive (-Wmaybe-uninitialized
// in std::function's move inside libstdc++'s regex automaton) under the sanitizers.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#pragma GCC diagnostic pop
#else
#include <regex>
#endif
