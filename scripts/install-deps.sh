#!/usr/bin/env bash
# Installs the Debian packages that building and testing Tovric needs.
# Idempotent: when every package is present it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  # The sanitizer builds (build-asan, build-fuzz) use clang 19 and its runtime (test.sh says why)
  clang-19 libclang-rt-19-dev
  qt6-base-dev qt6-base-dev-tools libqt6printsupport6 libqt6sql6-sqlite
  qt6-qpa-plugins libgl-dev fonts-dejavu-core fontconfig
  # Qt's TGA reader, for the previews of Tovsketch's open dialog
  qt6-image-formats-plugins
  libsqlite3-dev sqlite3
  zlib1g-dev libpng-dev libjpeg-dev libtiff-dev
  libsndfile1-dev portaudio19-dev librtmidi-dev libasound2-dev
  libftdi1-dev libhidapi-dev libbluetooth-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # test-only: the filter tests write MAT files with Debian's libmatio
  libmatio-dev
  poppler-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
