#!/usr/bin/env bash
# Makes, or reuses, a sysroot of Debian's armel packages of the viewer's libraries for the device build.
#
#   tools/cross/make-sysroot.sh [--suite SUITE] FOLDER
#
# The sysroot is FOLDER/armel-SUITE (SUITE defaults to bookworm); its path is the last line printed.
# debootstrap's first stage downloads the packages and their dependencies for armel without running any
# ARM code; every downloaded package is then unpacked into the tree with dpkg-deb. A finished tree carries
# a stamp of what it was made from and is reused as it is while the stamp matches. DEBIAN_MIRROR overrides
# the mirror (default: the first one of this machine's apt sources, else deb.debian.org).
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

# The -dev packages the build links against; debootstrap adds what they depend on.
packages=(libc6-dev libsdl1.2-dev libsdl-ttf2.0-dev libsdl-gfx1.2-dev libgtest-dev libpng-dev zlib1g-dev)

apt_mirror() {
  local uri
  uri=$(sed -n 's/^URIs: *\([^ ]*debian\)\/\{0,1\}$/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1)
  [ -n "$uri" ] || uri=$(sed -n 's/^deb \(\[[^]]*\] \)\{0,1\}\(http[^ ]*\) .*main.*/\2/p' /etc/apt/sources.list 2>/dev/null | head -n1)
  echo "${uri:-http://deb.debian.org/debian}"
}
mirror=${DEBIAN_MIRROR:-$(apt_mirror)}

for tool in debootstrap dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "make-sysroot.sh: $tool is missing (apt-get install $tool)" >&2; exit 1; }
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

# Built aside and moved into place at the end, so that an interrupted run leaves no half tree behind.
work=$sysroot.new
rm -rf "$work"
trap 'rm -rf "$work"' EXIT
mkdir -p "$base/debs-$suite"
include=$(IFS=,; echo "${packages[*]}")
echo "make-sysroot.sh: debootstrap (first stage) of $suite armel from $mirror" >&2
if ! debootstrap --foreign --arch=armel --variant=minbase --include="$include" \
     --cache-dir="$base/debs-$suite" "$suite" "$work" "$mirror" >"$base/debootstrap-$suite.log" 2>&1; then
  tail -n 20 "$base/debootstrap-$suite.log" >&2
  echo "make-sysroot.sh: debootstrap failed; its log is $base/debootstrap-$suite.log" >&2
  exit 1
fi

# The first stage unpacks only the essential packages; the rest wait in the tree's package cache.
count=0
for deb in "$work"/var/cache/apt/archives/*.deb; do
  dpkg-deb -x "$deb" "$work"
  count=$((count + 1))
done
rm -f "$work"/var/cache/apt/archives/*.deb

# Absolute links (libm.so -> /lib/...) would lead the cross linker into the build machine's own files.
while IFS= read -r -d '' link; do
  target=$(readlink "$link")
  ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$work$target")" "$link"
done < <(find "$work" -type l -lname '/*' -print0)

# The tree serves headers and libraries. Its programs go, so that a path names the same program for qemu's
# file look-ups under -L (which prefer the sysroot) and for execve (which never looks there): a test that
# starts /bin/sh or /usr/bin/env gets the build machine's, as it would on any machine without binfmt.
rm -rf "${work:?}"/bin "${work:?}"/sbin "${work:?}"/usr/bin "${work:?}"/usr/sbin "${work:?}"/usr/local/bin "${work:?}"/usr/local/sbin

# Debian's libraries of this suite, with what the build needs from them.
for needed in usr/include/SDL/SDL.h usr/include/SDL/SDL_ttf.h usr/include/SDL/SDL_gfxPrimitives.h \
              usr/lib/arm-linux-gnueabi/libSDL-1.2.so.0 usr/lib/arm-linux-gnueabi/cmake/GTest \
              usr/lib/arm-linux-gnueabi/libpng.so usr/lib/arm-linux-gnueabi/gconv/EUC-KR.so; do
  if [ ! -e "$work/$needed" ]; then
    echo "make-sysroot.sh: $needed is missing from the $suite armel packages" >&2
    exit 1
  fi
done

echo "$stamp" >"$work/$stamp_file"
rm -rf "$sysroot"
mv "$work" "$sysroot"
echo "make-sysroot.sh: $count packages unpacked into $sysroot" >&2
echo "$sysroot"
