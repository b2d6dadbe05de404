#!/usr/bin/env bash
# Makes, or reuses, the device's cross toolchain: Debian bullseye's arm-linux-gnueabi compilers (GCC 10) with
# their C library (glibc 2.31), which give programs that need no symbol version newer than GLIBC_2.4.
#
#   tools/cross/make-toolchain.sh [--suite SUITE] FOLDER
#
# The toolchain is FOLDER/arm-linux-gnueabi-SUITE (SUITE defaults to bullseye); its path is the last line
# printed. The cross packages of SUITE for this machine's architecture are fetched with apt-get from the
# Debian archive of this machine's apt sources (or DEBIAN_MIRROR, see debian-apt.sh), through an apt
# configuration of their own, and unpacked with dpkg-deb; nothing is installed on the machine. The
# assembler and linker are the machine's own (binutils-arm-linux-gnueabi). GoogleTest, from the machine's
# googletest sources, is built with these compilers into the toolchain, since a GoogleTest compiled by a
# newer GCC does not link with this C++ runtime. A finished tree carries a stamp of what it was made from
# and is reused as it is while the stamp matches.
set -euo pipefail

suite=bullseye
while (($#)); do
  case $1 in
    --suite) suite=${2:?--suite needs a name}; shift 2 ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d'; exit 0 ;;
    -*) echo "make-toolchain.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if (($# != 1)); then
  echo "usage: make-toolchain.sh [--suite SUITE] FOLDER" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=debian-apt.sh
. "$here/debian-apt.sh"

target=arm-linux-gnueabi
gcc_version=10
# The compilers and the target's C library, C++ runtime and kernel headers; the host libraries these
# compilers run on (libisl23, libmpc3, libmpfr6, libgmp10, zlib1g) are the build machine's.
packages=(cpp-$gcc_version-$target gcc-$gcc_version-$target g++-$gcc_version-$target
          cpp-$target gcc-$target g++-$target
          libc6-armel-cross libc6-dev-armel-cross linux-libc-dev-armel-cross
          libgcc-$gcc_version-dev-armel-cross libgcc-s1-armel-cross libatomic1-armel-cross
          libstdc++-$gcc_version-dev-armel-cross libstdc++6-armel-cross)
gtest_source=/usr/src/googletest
host_binutils=/usr/$target/bin

for tool in apt-get dpkg-deb cmake make; do
  command -v "$tool" >/dev/null || { echo "make-toolchain.sh: $tool is missing" >&2; exit 1; }
done
if [ ! -x "$host_binutils/as" ] || [ ! -x "$host_binutils/ld" ]; then
  echo "make-toolchain.sh: $host_binutils/as and ld are missing (apt-get install binutils-$target)" >&2
  exit 1
fi
if [ ! -f "$gtest_source/CMakeLists.txt" ]; then
  echo "make-toolchain.sh: $gtest_source is missing (apt-get install googletest)" >&2
  exit 1
fi

mkdir -p "$1"
base=$(cd "$1" && pwd)
root=$base/$target-$suite
stamp_file=.toolchain-stamp
host_arch=$(dpkg --print-architecture)
versions=$(dpkg-query -W -f='${Package}=${Version} ' googletest "binutils-$target" 2>/dev/null || true)
# What the tree is made from; the mirror is left out, any mirror serves the same packages.
stamp="suite=$suite arch=$host_arch packages=${packages[*]} host=${versions% } script=$(sha256sum "$0" | cut -c1-16)"

if [ -f "$root/$stamp_file" ] && [ "$(cat "$root/$stamp_file")" = "$stamp" ]; then
  echo "$root"
  exit 0
fi
# apt-get with a configuration of its own (debian-apt.sh): the packages by name, without what they depend
# on, which is either among them or the build machine's.
apt=$base/apt-$suite
debian_apt "$apt" "$suite" "$host_arch" || { echo "make-toolchain.sh: cannot fetch the $suite toolchain" >&2; exit 1; }
debs=$base/debs-$suite
rm -rf "$debs"
mkdir -p "$debs"
if ! (cd "$debs" && apt-get -q download "${packages[@]}") >"$apt/download.log" 2>&1; then
  tail -n 20 "$apt/download.log" >&2
  echo "make-toolchain.sh: downloading the $suite packages failed; the log is $apt/download.log" >&2
  exit 1
fi

rm -rf "$root"
mkdir -p "$root"
printf '%s\0' "$debs"/*.deb | xargs -0 -n1 -P"$(nproc)" sh -c 'dpkg-deb -x "$1" "$0"' "$root"
rm -rf "$debs"

# The tree lives in FOLDER, not in /: absolute links and the linker scripts' absolute paths are made to
# point into it.
while IFS= read -r -d '' link; do
  target_path=$(readlink "$link")
  ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$root$target_path")" "$link"
done < <(find "$root" -type l -lname '/*' -print0)
for script in "$root/usr/$target"/lib/*.so; do
  if [ -f "$script" ] && [ ! -L "$script" ] && head -c 64 "$script" | grep -q 'GNU ld script'; then
    sed -i "s|/usr/$target/lib/|$root/usr/$target/lib/|g" "$script"
  fi
done
# Where the compiler driver looks for its assembler and linker.
rm -rf "${root:?}/usr/$target/bin"
ln -s "$host_binutils" "$root/usr/$target/bin"

cc=$root/usr/bin/$target-gcc
cxx=$root/usr/bin/$target-g++
flags="-march=armv5te -marm -mfloat-abi=soft"
probe=$base/toolchain-probe
mkdir -p "$probe"
printf '#include <string>\n#include <cstdio>\nint main(int c, char **v) { std::string s(v[0]); std::printf("%%zu\\n", s.size() + c); }\n' \
  >"$probe/probe.cpp"
# shellcheck disable=SC2086 # flags is a list of words
if ! "$cxx" $flags -static-libstdc++ -static-libgcc -o "$probe/probe" "$probe/probe.cpp" >"$probe/probe.log" 2>&1; then
  cat "$probe/probe.log" >&2
  echo "make-toolchain.sh: the $suite compilers in $root do not build a program" >&2
  exit 1
fi

echo "make-toolchain.sh: GoogleTest from $gtest_source, built with GCC $gcc_version" >&2
gtest_build=$base/gtest-build
rm -rf "$gtest_build"
if ! { cmake -S "$gtest_source" -B "$gtest_build" -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR=arm \
         -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
         -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$root/usr/$target" \
         -DCMAKE_INSTALL_LIBDIR=lib &&
       cmake --build "$gtest_build" -j"$(nproc)" && cmake --install "$gtest_build"; } >"$base/gtest-build.log" 2>&1; then
  tail -n 20 "$base/gtest-build.log" >&2
  echo "make-toolchain.sh: GoogleTest did not build; the log is $base/gtest-build.log" >&2
  exit 1
fi
rm -rf "$gtest_build" "$probe"

echo "$stamp" >"$root/$stamp_file"
echo "make-toolchain.sh: GCC $("$cc" -dumpfullversion), $(basename "$(readlink -f "$root/usr/$target/lib/libc.so.6")" .so) in $root" >&2
echo "$root"
