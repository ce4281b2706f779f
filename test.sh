#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test with ctest.
# In CI (CI=true), or with TOVRIC_SANITIZE=1, the build and the tests run under
# AddressSanitizer and UndefinedBehaviorSanitizer in their own build folder.
# The encoder server's race test then runs under ThreadSanitizer in build-tsan.
# Where clang can build libFuzzer programs, every fuzz target then also runs
# coverage-guided, under both sanitizers, in build-fuzz, which holds only the fuzz
# targets and what they need (testing/fuzz/README.md).
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
# ccache keys on paths relative to the checkout, so another clone of the same tree
# (CI's fresh clone, a second work tree) finds what this one compiled.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"

# In CI every warning is an error, in each of the builds below.
werror=-DTOVRIC_WARNINGS_AS_ERRORS=OFF
if [ "${CI:-}" = "true" ]; then
  werror=-DTOVRIC_WARNINGS_AS_ERRORS=ON
fi

build=build
# The benchmarks are built with the tests, and each runs once in its short form as a test
# (label "bench", bench/CMakeLists.txt), so a change cannot leave one broken or measuring a failing road.
# run.sh configures build/ with the same options, so the two share one build.
options=(-DTOVRIC_BUILD_TESTS=ON -DTOVRIC_BUILD_BENCH=ON)
# The sanitizer builds (here and build-fuzz below) use clang 19 and its runtime.
# GCC 12's libasan (and LLVM's runtime before 17) takes any dynamic TLS block that
# starts 16 bytes into a page for one with the header that glibc 2.19 and older put
# before it, reads a garbage range from the two words in front, and the leak
# checker's tracer faults on it at exit. Whether a block lands there depends on the
# process's heap layout, so the same test passed or failed by the clone's path.
sanitizer_cc=(-DCMAKE_C_COMPILER=clang-19 -DCMAKE_CXX_COMPILER=clang++-19)
if [ "${CI:-}" = "true" ] || [ "${TOVRIC_SANITIZE:-0}" = "1" ]; then
  build=build-asan
  options+=(-DTOVRIC_SANITIZE=ON "$werror" "${sanitizer_cc[@]}")
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
  export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi

cmake -G Ninja -S . -B "$build" "${options[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" "$@"

# The encoder server's race test (client calls racing the live object's worker)
# under ThreadSanitizer, in a build folder of its own, since ThreadSanitizer and
# AddressSanitizer exclude each other; only that test and what it needs are built.
cmake -G Ninja -S . -B build-tsan -DTOVRIC_BUILD_TESTS=ON -DTOVRIC_TSAN=ON "$werror" >/dev/null
cmake --build build-tsan --target server_race_test -j"$(nproc)"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
  ctest --test-dir build-tsan -R '^server_race_test\.' --output-on-failure

fuzzer_builds() {
  command -v clang++-19 >/dev/null || return 1
  local dir status
  dir=$(mktemp -d)
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' >"$dir/probe.cpp"
  clang++-19 -fsanitize=fuzzer,address,undefined "$dir/probe.cpp" -o "$dir/probe" 2>/dev/null
  status=$?
  rm -rf "$dir"
  return $status
}

if ! fuzzer_builds; then
  echo "test.sh: clang cannot build libFuzzer programs here; the fuzz targets ran as replays only"
  exit 0
fi
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
cmake -G Ninja -S . -B build-fuzz -DTOVRIC_FUZZ_ONLY=ON -DTOVRIC_SANITIZE=ON "$werror" "${sanitizer_cc[@]}" \
  >/dev/null
cmake --build build-fuzz --target tovric_fuzzers -j"$(nproc)"
ctest --test-dir build-fuzz --label-regex '^fuzz$' --output-on-failure -j"$(nproc)"
