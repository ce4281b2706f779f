#!/usr/bin/env bash
# Installs what is missing, builds, and starts the main program on the default
# databases in the application folder (build/bin).
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
cmake -G Ninja -S . -B build -DTOVRIC_BUILD_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)"

if [ -x build/bin/Tovric ]; then
  exec build/bin/Tovric "$@"
fi
echo "The main program is not built yet. Built so far in build/bin (programs, libraries, databases):"
find build/bin -maxdepth 1 -type f \( -perm -u+x -o -name '*.so' -o -name '*.mdb' \) -printf '  %f\n' | sort
