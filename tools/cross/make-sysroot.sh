#!/usr/bin/env bash
# Makes, or reuses, a sysroot of Debian's armel packages of the viewer's libraries for the device build.
#
#   tools/cross/make-sysroot.sh [--suite SUITE] FOLDER
#
# The sysroot is FOLDER/armel-SUITE (SUITE defaults to bookworm); its path is the last line printed.
# apt-get, with a configuration of its own (debian-apt.sh), downloads the -dev packages and everything they
# depend on for armel from the Debian archive of this machine's apt sources (or DEBIAN_MIRROR); each one is
# then unpacked into the tree with dpkg-deb, without running any ARM code and without installing anything
# on the machine. A finished tree carries a stamp of what it was made from and is reused as it is while the
# stamp matches.
#
# SDL_gfx is there as its static library only, which the viewer links into itself: the device need not
# have SDL_gfx, and no program of the build can need its shared library. The sysroot's C library is what
# the programs run on under qemu; they are linked against the compilers' own older one (make-toolchain.sh),
# so the C library's development files stay out of the tree. GoogleTest is built with the compilers too.
set -euo pipefail

suite=bookworm
while (($#)); do
  case $1 in
    --suite) suite=${2:?--suite needs a name}; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 0 ;;
    -*) echo "make-sysroot.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if (($# != 1)); then
  echo "usage: make-sysroot.sh [--suite SUITE] FOLDER" >&2
  exit 2
fi
# shellcheck source=debian-apt.sh
. "$(dirname "$0")/debian-apt.sh"

# The -dev packages the build links against; apt-get adds what they depend on.
packages=(libsdl1.2-dev libsdl-ttf2.0-dev libsdl-gfx1.2-dev libpng-dev zlib1g-dev)

for tool in apt-get dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "make-sysroot.sh: $tool is missing" >&2; exit 1; }
done

mkdir -p "$1"
base=$(cd "$1" && pwd)
sysroot=$base/armel-$suite
stamp_file=.sysroot-stamp
# What the tree is made from; the mirror is left out, any mirror serves the same packages.
stamp="suite=$suite arch=armel packages=${packages[*]} script=$(sha256sum "$0" | cut -c1-16)"

if [ -f "$sysroot/$stamp_file" ] && [ "$(cat "$sysroot/$stamp_file")" = "$stamp" ]; then
  echo "$sysroot"
  exit 0
fi

# The package index and the downloaded packages stay in FOLDER/apt-SUITE, so that a new tree reuses them.
apt=$base/apt-$suite
debian_apt "$apt" "$suite" armel || { echo "make-sysroot.sh: cannot fetch the $suite armel packages" >&2; exit 1; }
if ! apt-get -q -y install --download-only "${packages[@]}" >"$apt/download.log" 2>&1; then
  tail -n 20 "$apt/download.log" >&2
  echo "make-sysroot.sh: downloading the $suite armel packages failed; the log is $apt/download.log" >&2
  exit 1
fi

# Built aside and moved into place at the end, so that an interrupted run leaves no half tree behind.
work=$sysroot.new
rm -rf "$work"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work"
debs=()
for deb in "$apt"/archives/*.deb; do
  case ${deb##*/} in
    libc6-dev_*) ;;
    *) debs+=("$deb") ;;
  esac
done
printf '%s\0' "${debs[@]}" | xargs -0 -n1 -P"$(nproc)" sh -c 'dpkg-deb -x "$1" "$0"' "$work"

# Absolute links (libm.so -> /lib/...) would lead the cross linker into the build machine's own files.
while IFS= read -r -d '' link; do
  target=$(readlink "$link")
  ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$work$target")" "$link"
done < <(find "$work" -type l -lname '/*' -print0)

# The tree serves headers and libraries. Its programs go, so that a path names the same program for qemu's
# file look-ups under -L (which prefer the sysroot) and for execve (which never looks there): a test that
# starts /bin/sh or /usr/bin/env gets the build machine's, as it would on any machine without binfmt.
rm -rf "${work:?}"/bin "${work:?}"/sbin "${work:?}"/usr/bin "${work:?}"/usr/sbin "${work:?}"/usr/local/bin "${work:?}"/usr/local/sbin

# SDL_gfx's shared library and its link go: the linker then finds libSDL_gfx.a for -lSDL_gfx.
rm -f "$work"/usr/lib/arm-linux-gnueabi/libSDL_gfx.so*

# Debian's libraries of this suite, with what the build and the emulated runs need from them.
for needed in usr/include/SDL/SDL.h usr/include/SDL/SDL_ttf.h usr/include/SDL/SDL_gfxPrimitives.h \
              usr/lib/arm-linux-gnueabi/libSDL-1.2.so.0 usr/lib/arm-linux-gnueabi/libSDL_ttf-2.0.so.0 \
              usr/lib/arm-linux-gnueabi/libSDL_gfx.a usr/lib/arm-linux-gnueabi/pkgconfig/SDL_gfx.pc \
              usr/lib/arm-linux-gnueabi/libpng.so lib/ld-linux.so.3 lib/arm-linux-gnueabi/libc.so.6 \
              usr/lib/arm-linux-gnueabi/gconv/EUC-KR.so; do
  if [ ! -e "$work/$needed" ]; then
    echo "make-sysroot.sh: $needed is missing from the $suite armel packages" >&2
    exit 1
  fi
done

echo "$stamp" >"$work/$stamp_file"
rm -rf "$sysroot"
mv "$work" "$sysroot"
echo "make-sysroot.sh: ${#debs[@]} packages unpacked into $sysroot" >&2
echo "$sysroot"
