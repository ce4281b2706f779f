#!/usr/bin/env bash
# Installs what is missing, builds, and starts the main program from the program
# folder (build/bin) on the user's data in the application folder: TOVRIC_APP_FOLDER
# when set, else $XDG_DATA_HOME/Tovric/ (~/.local/share/Tovric/), which the first
# start makes with the default databases.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps.sh
# build/ is configured as test.sh configures it (tests and benchmarks included), so
# that the two share one build and neither rebuilds after the other.
cmake -G Ninja -S . -B build -DTOVRIC_BUILD_TESTS=ON -DTOVRIC_BUILD_BENCH=ON >/dev/null
cmake --build build -j"$(nproc)"

# Which of the five programs exist today (the others are still to be built).
built=() missing=()
for program in Tovric Tovcatalog Tovroute Tovsketch Ostwatch; do
  if [ -x "build/bin/$program" ]; then built+=("$program"); else missing+=("$program"); fi
done
echo "Programs built in build/bin: ${built[*]:-none}${missing:+; not built yet: ${missing[*]}}"
if [ -x build/bin/Ostwatch ]; then
  echo "The encoder monitor starts on its own: build/bin/Ostwatch (README, \"Try it without an encoder\")."
fi

if [ -x build/bin/Tovcatalog ]; then
  echo "The item database editor: build/bin/Tovcatalog [item database]"
fi
if [ -x build/bin/Tovsketch ]; then
  echo "The anatomy image editor: build/bin/Tovsketch"
fi
if [ -x build/bin/Tovric ]; then
  exec build/bin/Tovric "$@"
fi
echo "The main program is not built yet. Built so far in the program folder build/bin"
echo "(programs, libraries, the item template and the default databases):"
find build/bin -maxdepth 1 -type f \( -perm -u+x -o -name '*.so' -o -name '*.mdb' \) -printf '  %f\n' | sort
if [ -n "${TOVRIC_APP_FOLDER:-}" ]; then
  echo "The programs keep the data in ${TOVRIC_APP_FOLDER} (TOVRIC_APP_FOLDER)."
else
  data_home=${XDG_DATA_HOME:-}
  [[ $data_home == /* ]] || data_home=~/.local/share
  echo "The programs keep the data in ${data_home%/}/Tovric/, made on their first start"
  echo "with copies of the default databases; rebuilding never touches it."
fi
