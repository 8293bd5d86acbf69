#!/usr/bin/env bash
# Builds the baresip.exe the SIP bridge ships: Debian's source packages of
# libre, librem, OpenSSL and baresip, at the versions and checksums pinned in
# third_party/debian-sources.lock, with Debian's patches and ours
# (third_party/patches/<package>/*.patch) applied, cross-built with MinGW-w64
# as one static, stripped executable that needs no DLL but Windows' own.
# The modules are linked in; a config's `module` lines choose which load.
#
#   scripts/build-baresip.sh [--arch i686|x86_64|all]   build (default all)
#   scripts/build-baresip.sh --print-dir i686|x86_64    build if needed, print
#                                                      the folder holding
#                                                      baresip.exe, licences/
#                                                      and VERSIONS
#   scripts/build-baresip.sh --fetch DIR                fetch and check the
#                                                      pinned sources into DIR
#
# Results are cached under ${XDG_CACHE_HOME:-$HOME/.cache}/tavelink/baresip/
# by a key over everything that goes in (pins, patches, our modules, this
# script, the compiler), so a second run builds nothing. Two builds give
# byte-identical executables: fixed SOURCE_DATE_EPOCH, no PE timestamp,
# relative source paths.
#
# TAVELINK_SOURCES_LOCK, APT_GET and APT_CACHE replace the lock file and the
# apt tools (the script tests use them to show the refusals offline).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
lock="${TAVELINK_SOURCES_LOCK:-$root/third_party/debian-sources.lock}"
apt_get="${APT_GET:-apt-get}"
apt_cache="${APT_CACHE:-apt-cache}"
cache="${XDG_CACHE_HOME:-$HOME/.cache}/tavelink/baresip"
jobs="${BARESIP_JOBS:-6}"
self_sum="$(sha256sum < "$0")"  # of the script as this run reads it

# The modules of a desk phone, then those that need OpenSSL, then the ones
# the tests use (a tone or a file as microphone, a WAV file as loudspeaker),
# harmless when a config does not name them.
MODULES="ctrl_tcp account contact menu presence g711 winwave stun turn ice"
MODULES_TLS="srtp dtls_srtp"
MODULES_TEST="ausine aufile aurec"

die() { echo "build-baresip: $*" >&2; exit 1; }

# ------------------------------------------------------------ the pins
pinned_version() {  # pkg -> its pinned version
  awk -v p="$1" '!/^#/ && $1 == p { print $2; exit }' "$lock"
}
pinned_files() {  # pkg -> "sha256  file" lines
  awk -v p="$1" '!/^#/ && $1 == p { print $3 "  " $4 }' "$lock"
}

# Every file apt fetched for pkg in dir must be pinned with that checksum,
# and every pinned file must be there: a changed, missing or extra file
# stops the build.
check_sources() {  # pkg dir
  local pkg="$1" dir="$2" version want file sum extra
  version="$(pinned_version "$pkg")"
  [ -n "$version" ] || die "$pkg is not pinned in $lock"
  want="$(pinned_files "$pkg")"
  while read -r sum file; do
    [ -f "$dir/$file" ] || die "$pkg $version: $file is missing from the download"
    [ "$(sha256sum < "$dir/$file" | cut -d' ' -f1)" = "$sum" ] \
      || die "$pkg $version: $file does not match its pinned SHA-256 in $lock; refusing it"
  done <<< "$want"
  # Debian names a package's files <source>_<upstream version>...
  extra="$(cd "$dir" && for f in "${pkg}"_*; do
             [ -e "$f" ] || continue
             grep -qx "[0-9a-f]*  $f" <<< "$want" || echo "$f"
           done)"
  [ -z "$extra" ] || die "$pkg $version: $(echo $extra) fetched but not pinned in $lock; refusing it"
}

# Fetches pkg at its pinned version into dir (once) and checks it.
fetch_source() {  # pkg dir
  local pkg="$1" dir="$2" version offered log
  version="$(pinned_version "$pkg")"
  [ -n "$version" ] || die "$pkg is not pinned in $lock"
  mkdir -p "$dir"
  # A cached download is checked again (in a subshell: a refusal there
  # means "fetch again", not the end).
  if [ -f "$dir/.$pkg-$version.ok" ] && (check_sources "$pkg" "$dir") 2>/dev/null; then
    return 0
  fi
  log="$(mktemp)"
  if ! (cd "$dir" && "$apt_get" source --download-only -qq "$pkg=$version") > "$log" 2>&1; then
    offered="$("$apt_cache" showsrc "$pkg" 2>/dev/null | awk '/^Version:/ { print $2 }' | sort -u | tr '\n' ' ')"
    cat "$log" >&2; rm -f "$log"
    if [ -z "$offered" ]; then
      die "Debian offers no source of $pkg here (no deb-src entry? scripts/setup.sh adds one)"
    fi
    die "Debian no longer offers $pkg $version (pinned in $lock); it now offers: ${offered% }. Take the update as docs/building.md says."
  fi
  rm -f "$log"
  check_sources "$pkg" "$dir"
  touch "$dir/.$pkg-$version.ok"
}

# ------------------------------------------------------------ the build
triplet_of() {
  case "$1" in
    i686) echo i686-w64-mingw32 ;;
    x86_64) echo x86_64-w64-mingw32 ;;
    *) die "unknown architecture '$1' (i686 or x86_64)" ;;
  esac
}

# A digest of everything that decides the result for arch.
build_key() {  # arch [openssl]: the key of baresip's build, or OpenSSL's
  local triplet; triplet="$(triplet_of "$1")"
  {
    echo "arch $1"
    if [ "${2:-}" = openssl ]; then
      awk '!/^#/ && $1 == "openssl"' "$lock"
      (cd "$root/third_party" && find patches -path 'patches/openssl/*' -type f | LC_ALL=C sort | xargs -r sha256sum)
    else
      awk '!/^#/ && NF' "$lock"
      (cd "$root/third_party" && find patches baresip-modules -type f | LC_ALL=C sort | xargs sha256sum)
    fi
    echo "$self_sum"
    "$triplet-gcc" --version | head -1
    "$triplet-ld" --version | head -1
  } | sha256sum | cut -c1-16
}

# Runs a build step with its output in log; on failure shows the log's end
# (the work folder goes with the exit).
logged() {  # log message command...
  local log="$1" message="$2"; shift 2
  "$@" > "$log" 2>&1 || { tail -40 "$log" >&2; die "$message"; }
}

unpack() {  # pkg srcdir destdir: Debian's patches, then ours
  local pkg="$1" src="$2" dest="$3" version dsc p
  version="$(pinned_version "$pkg")"
  dsc="$src/${pkg}_${version#*:}.dsc"
  # The checksums were checked against the lock; dpkg-source checks the
  # tarballs against the .dsc too (and the signature where a Debian keyring
  # is installed).
  dpkg-source -x "$dsc" "$dest.tmp" >/dev/null 2>&1 || die "dpkg-source could not unpack $pkg $version"
  mv "$dest.tmp" "$dest"
  for p in "$root/third_party/patches/$pkg"/*.patch; do
    [ -e "$p" ] || continue
    patch -d "$dest" -p1 -s --no-backup-if-mismatch < "$p" || die "our patch $(basename "$p") does not apply to $pkg $version"
  done
}

# OpenSSL for arch: static libraries and headers, cached by its pin and
# the key (a baresip update does not rebuild it). Built without assembly:
# the i686 assembly does not link (BFD_RELOC_386_GOTPC).
ensure_openssl() {  # arch work -> prints the folder
  local arch="$1" work="$2" triplet target dir
  triplet="$(triplet_of "$arch")"
  dir="$cache/openssl-$(pinned_version openssl | tr '~:' '__')-$arch-$(build_key "$arch" openssl)"
  if [ ! -f "$dir/lib/libcrypto.a" ]; then
    unpack openssl "$cache/sources" "$work/openssl"
    case "$arch" in i686) target=mingw ;; x86_64) target=mingw64 ;; esac
    logged "$work/openssl.log" "OpenSSL did not build for $arch" \
      sh -c 'cd "$1" && ./Configure "$2" --cross-compile-prefix="$3-" no-shared no-tests no-asm &&
             make -j"$4" build_libs' sh "$work/openssl" "$target" "$triplet" "$jobs"
    rm -rf "$dir.tmp"; mkdir -p "$dir.tmp/lib"
    cp -r "$work/openssl/include" "$dir.tmp/include"
    cp "$work/openssl/libssl.a" "$work/openssl/libcrypto.a" "$dir.tmp/lib/"
    cp "$work/openssl/LICENSE.txt" "$dir.tmp/LICENSE.txt"
    rm -rf "$dir"; mv "$dir.tmp" "$dir"
  fi
  echo "$dir"
}

build_arch() {  # arch outdir
  local arch="$1" out="$2" triplet work src ossl cflags lflags
  triplet="$(triplet_of "$arch")"
  command -v "$triplet-gcc" >/dev/null || die "no $triplet-gcc (scripts/setup.sh installs MinGW-w64)"
  src="$cache/sources"
  for p in libre rem baresip openssl; do fetch_source "$p" "$src"; done

  work="$(mktemp -d "$cache/work.XXXXXX")"
  # shellcheck disable=SC2064
  trap "rm -rf '$work'" EXIT
  unpack baresip "$src" "$work/baresip"
  # Dates in the build (OpenSSL's "built on", __DATE__) come from baresip's
  # Debian changelog, not the clock.
  SOURCE_DATE_EPOCH="$(dpkg-parsechangelog -l "$work/baresip/debian/changelog" -STimestamp)"
  export SOURCE_DATE_EPOCH
  ossl="$(ensure_openssl "$arch" "$work")"
  unpack libre "$src" "$work/re"
  unpack rem "$src" "$work/rem"
  mkdir -p "$work/baresip/modules"
  cp -r "$root/third_party/baresip-modules/." "$work/baresip/modules/"

  # The header checks of libre's makefile run the compiler, which looks in
  # CPATH too: that is how they find our OpenSSL.
  export CPATH="$ossl/include"
  cflags="-ffile-prefix-map=$work/= -ffile-prefix-map=$ossl/="
  lflags="-L$ossl/lib -L$work/re -static -s -Wl,--no-insert-timestamp"
  local common=(OS=win32 CROSS_COMPILE="$triplet-" CC="$triplet-gcc" RELEASE=1
                "EXTRA_CFLAGS=$cflags" "EXTRA_LFLAGS=$lflags")
  logged "$work/re.log" "libre did not build for $arch" \
    make -C "$work/re" -j"$jobs" "${common[@]}" libre.a
  grep -q -- '-DUSE_OPENSSL ' <(make -C "$work/re" "${common[@]}" info 2>/dev/null) \
    || die "libre's build did not find OpenSSL for $arch"
  logged "$work/rem.log" "librem did not build for $arch" \
    make -C "$work/rem" -j"$jobs" "${common[@]}" LIBRE_MK=../re/mk/re.mk LIBRE_INC=../re/include librem.a
  logged "$work/baresip.log" "baresip did not build for $arch" \
    make -C "$work/baresip" -j"$jobs" "${common[@]}" STATIC=1 \
         LIBRE_MK=../re/mk/re.mk LIBRE_INC=../re/include LIBRE_SO=../re LIBREM_PATH=../rem \
         MODULES="$MODULES $MODULES_TLS $MODULES_TEST" baresip.exe

  local stage="$out.tmp.$$"
  rm -rf "$stage"; mkdir -p "$stage/licences"
  cp "$work/baresip/baresip.exe" "$stage/baresip.exe"
  cp "$work/baresip/docs/COPYING" "$stage/licences/baresip.txt"
  cp "$work/re/docs/COPYING" "$stage/licences/libre.txt"
  cp "$work/rem/docs/COPYING" "$stage/licences/librem.txt"
  cp "$ossl/LICENSE.txt" "$stage/licences/openssl.txt"
  {
    echo "baresip $(pinned_version baresip) (Debian source package)"
    echo "libre $(pinned_version libre) (Debian source package)"
    echo "librem $(pinned_version rem) (Debian source package, source package rem)"
    echo "OpenSSL $(pinned_version openssl) (Debian source package)"
    echo "architecture $arch"
    echo "modules $MODULES $MODULES_TLS $MODULES_TEST"
    echo "patches $(cd "$root/third_party/patches" && find . -name '*.patch' | LC_ALL=C sort | sed 's#^\./##' | tr '\n' ' ')"
  } > "$stage/VERSIONS"
  rm -rf "$out"; mv "$stage" "$out"
  rm -rf "$work"; trap - EXIT
}

# Builds arch unless its key is cached; prints the folder.
ensure() {  # arch
  local arch="$1" dir
  triplet_of "$arch" >/dev/null
  mkdir -p "$cache"
  dir="$cache/$(pinned_version baresip)-$arch-$(build_key "$arch")"
  if [ ! -f "$dir/baresip.exe" ]; then
    # One build at a time per cache: others sharing it wait and then find
    # the result.
    exec 9> "$cache/.lock"
    flock 9
    if [ ! -f "$dir/baresip.exe" ]; then
      # Under the lock no other build runs: a work folder left is one a
      # killed build left.
      rm -rf "$cache"/work.*
      echo "build-baresip: building baresip for $arch into $dir" >&2
      build_arch "$arch" "$dir" >&2
    fi
    exec 9>&-
  fi
  echo "$dir"
}

# The whole run is one function, read before it starts: a checkout that
# changes this file during a build does not change the running build.
main() {
  arch=all
  mode=build
  while [ $# -gt 0 ]; do
    case "$1" in
      --arch) arch="${2:?--arch needs i686, x86_64 or all}"; shift 2 ;;
      --print-dir) mode=print; arch="${2:?--print-dir needs i686 or x86_64}"; shift 2 ;;
      --fetch) mode=fetch; fetch_dir="${2:?--fetch needs a folder}"; shift 2 ;;
      -h|--help) sed -n '2,/^set -e/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; exit 0 ;;
      *) die "unknown argument '$1' (see --help)" ;;
    esac
  done

  case "$mode" in
    fetch)
      for p in $(awk '!/^#/ && NF { print $1 }' "$lock" | uniq); do fetch_source "$p" "$fetch_dir"; done ;;
    print)
      ensure "$arch" ;;
    build)
      if [ "$arch" = all ]; then
        ensure i686 >/dev/null; ensure x86_64 >/dev/null
      else
        ensure "$arch" >/dev/null
      fi ;;
  esac
}

main "$@"; exit
