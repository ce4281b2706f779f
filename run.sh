#!/usr/bin/env bash
# Installs what is missing, builds, and starts the main program from the program
# folder (build/bin) on the user's data in the application folder: TOVRIC_APP_FOLDER
# when set, else $XDG_DATA_HOME/Tovric/ (~/.local/share/Tovric/), which the first
# start makes with the default databases.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
# As in test.sh: ccache keys on paths relative to the checkout.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}" CCACHE_NOHASHDIR="${CCACHE_NOHASHDIR:-1}"
# build/ is configured as test.sh configures it (tests and benchmarks included), so
# that the two share one build and neither rebuilds after the other.
cmake -G Ninja -S . -B build -DTOVRIC_BUILD_TESTS=ON -DTOVRIC_BUILD_BENCH=ON >/dev/null
cmake --build build -j"$(nproc)"

echo "The other programs: build/bin/Tovcatalog [item database], build/bin/Tovroute,"
echo "build/bin/Tovsketch and build/bin/Ostwatch (README, \"Using the programs\")."
exec build/bin/Tovric "$@"
