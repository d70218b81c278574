#!/usr/bin/env bash
# Installs every Debian package the project builds, tests and runs with.
# Run as root on Debian 12; quick when everything is already there, and then needs no root.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qtbase5-dev libqt5serialport5-dev qtmultimedia5-dev libqt5multimedia5-plugins
  libqwt-qt5-dev
  libbenchmark-dev libgtest-dev
  clang libclang-rt-14-dev
  socat xvfb x11-utils xdotool pulseaudio pulseaudio-utils bossa-cli libcap2-bin
  g++-mingw-w64-x86-64-posix
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "Missing packages: ${missing[*]}" >&2
    echo "Installing them needs root: run this command once as root (the tests then pass for" \
      "any user), or install them as root with apt-get install." >&2
    exit 1
  fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
