#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the demo need, if any
# is missing, and the deb-src entries scripts/build-baresip.sh fetches from.
# Safe to run again: it does nothing when everything is there.
# Needs root (or sudo) only when something must be installed.
set -euo pipefail

PACKAGES=(
  cmake ninja-build g++ clang libclang-rt-14-dev python3
  libgtest-dev libgmock-dev libbenchmark-dev
  libfreetype-dev libfontconfig-dev libpng-dev fonts-unifont
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools
  wine wine64 wine32:i386
  xvfb xauth xdotool imagemagick x11-utils
  pulseaudio
  nsis python3-markdown
  librsvg2-bin icoutils osslsigncode openssl
  nlohmann-json3-dev
  baresip-core
  dpkg-dev patch xz-utils perl make
  kamailio kamailio-tls-modules tcpdump
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

missing=()
for p in "${PACKAGES[@]}"; do
  # dpkg-query names a multiarch package with its architecture suffix.
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
  fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# scripts/build-baresip.sh fetches Debian's source packages, which needs a
# deb-src entry for each archive the machine installs from. Written once, as
# a copy of the binary entries (deb822 .sources files and one-line
# sources.list) that have no deb-src beside them yet.
DEB_SRC=/etc/apt/sources.list.d/tavelink-deb-src.sources
if [ ! -e "$DEB_SRC" ]; then
  stanzas="$(python3 "$(dirname "$0")/deb_src_entries.py")"
  if [ -n "$stanzas" ]; then
    echo "Adding Debian's source entries: $DEB_SRC"
    printf '%s\n' "$stanzas" | $SUDO tee "$DEB_SRC" >/dev/null
    $SUDO apt-get update -qq
  fi
fi
