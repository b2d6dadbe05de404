#!/usr/bin/env bash
# Tests check-device-binary.sh on small programs built wrong in one way each, and on right ones.
#
#   tools/cross/check-device-binary-test.sh CROSS_CC SYSROOT [READELF]
#
# Each case builds a program with the cross compiler and states whether the check must pass it or,
# for a program it must reject, the words its fault line must contain.
set -euo pipefail

if (($# < 2)); then
  echo "usage: check-device-binary-test.sh CROSS_CC SYSROOT [READELF]" >&2
  exit 2
fi
cc=$1
sysroot=$2
readelf=${3:-${cc%gcc}readelf}
check=$(dirname "$0")/check-device-binary.sh
work=$(mktemp -d "${TMPDIR:-/tmp}/device-check-test-XXXXXX")
trap 'rm -rf "$work"' EXIT

cat >"$work/main.c" <<'EOF'
#include <math.h>
#include <stdio.h>
int main(int argc, char **argv) { printf("%s %f\n", argv[0], sqrt((double)argc)); return 0; }
EOF
# A program that needs a function of glibc 2.25, newer than the ARM EABI baseline 2.4.
cat >"$work/newer.c" <<'EOF'
#include <sys/random.h>
int main(void) { char bytes[4]; return (int)getrandom(bytes, sizeof bytes, 0); }
EOF
# A program that needs no C library, for calling conventions the armel C library cannot link with.
cat >"$work/bare.c" <<'EOF'
float half(float x) { return x * 0.5f; }
void _start(void) { for (;;) half(1.0f); }
EOF
# SDL's libraries need a newer C library than the compilers link with: theirs to resolve on the device.
sdl_flags="$(PKG_CONFIG_SYSROOT_DIR=$sysroot PKG_CONFIG_LIBDIR=$sysroot/usr/lib/arm-linux-gnueabi/pkgconfig \
             pkg-config --cflags --libs sdl SDL_ttf SDL_gfx) -Wl,--allow-shlib-undefined"
# A stand-in for a shared SDL_gfx, which the device need not have.
echo 'int zoomSurface(void) { return 0; }' >"$work/gfx.c"
"$cc" -shared -fPIC -o "$work/libSDL_gfx.so" -Wl,-soname,libSDL_gfx.so.15 "$work/gfx.c"

# As the device build links: both symbol hash tables.
device="-march=armv5te -marm -mfloat-abi=soft -Wl,--hash-style=both"
# name | source | compiler flags | check options | expected: "pass" or words of the fault line
cases=(
  "device build|main.c|$device -lm||pass"
  "SDL and SDL_ttf, SDL_gfx linked in|main.c|$device -Wl,--no-as-needed $sdl_flags -lm||pass"
  "exactly the libraries listed|main.c|$device -Wl,--no-as-needed -lm|--needed libc.so.6_libm.so.6|pass"
  "a library beyond the list|main.c|$device -Wl,--no-as-needed -lm|--needed libc.so.6|needs libm.so.6, which is not in the list"
  "a library of the list not needed|main.c|$device -Wl,--no-as-needed -lm|--needed libm.so.6_libc.so.6_libSDL-1.2.so.0|does not need libSDL-1.2.so.0"
  "a shared C++ runtime|main.c|$device -Wl,--no-as-needed -lstdc++ -lm||needs libstdc++.so.6"
  "a shared SDL_gfx|main.c|$device -L$work -Wl,--no-as-needed -lSDL_gfx -lm||needs libSDL_gfx.so.15"
  "ARMv7 instructions|main.c|-march=armv7-a -mfloat-abi=soft -lm||Tag_CPU_arch is 'v7'"
  "Thumb-2|main.c|-march=armv7-a -mthumb -mfloat-abi=soft -lm||Tag_THUMB_ISA_use is 'Thumb-2'"
  "ARMv5TEJ|main.c|-march=armv5tej -mfloat-abi=soft -lm||Tag_CPU_arch is 'v5TEJ'"
  "VFP instructions with the soft-float convention|main.c|$device -mfloat-abi=softfp -mfpu=vfpv2 -lm||Tag_FP_arch is 'VFPv2'"
  "NEON|main.c|-march=armv7-a -mfloat-abi=softfp -mfpu=neon -lm||Tag_Advanced_SIMD_arch"
  "hard-float convention|bare.c|-march=armv7-a -mfloat-abi=hard -mfpu=vfpv3-d16 -nostdlib -static||do not say soft-float ABI"
  "hard-float arguments|bare.c|-march=armv7-a -mfloat-abi=hard -mfpu=vfpv3-d16 -nostdlib -static||arguments in VFP registers"
  "a library beyond the allowed ones|main.c|$device -Wl,--no-as-needed -lz -lm||needs libz.so.1"
  "only the GNU hash table, as the compilers link by default|main.c|-march=armv5te -marm -mfloat-abi=soft -Wl,--hash-style=gnu -lm||no .hash section, which loaders before glibc 2.5 need"
  "only the old hash table|main.c|-march=armv5te -marm -mfloat-abi=soft -Wl,--hash-style=sysv -lm||pass"
  "armhf's program interpreter|main.c|$device -Wl,--dynamic-linker=/lib/ld-linux-armhf.so.3 -lm||program interpreter is /lib/ld-linux-armhf.so.3"
  "the EABI baseline C library|main.c|$device -lm|--max-glibc 2.4|pass"
  "a C library newer than the device's|newer.c|$device|--max-glibc 2.4|needs GLIBC_2.25, newer than the device's 2.4"
  "a C library the device has|newer.c|$device|--max-glibc 2.25|pass"
)

failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name source flags options expected <<<"$entry"
  program=$work/program
  rm -f "$program"
  # shellcheck disable=SC2086 # flags are lists of words
  if ! "$cc" --sysroot="$sysroot" -O1 -o "$program" "$work/$source" $flags 2>"$work/cc.log"; then
    echo "FAIL $name: the test program did not build:"; cat "$work/cc.log"
    failures=$((failures + 1))
    continue
  fi
  status=0
  # Options are words; within one, "_" stands for a blank.
  read -ra option_words <<<"$options"
  option_words=("${option_words[@]//_/ }")
  "$check" --readelf "$readelf" "${option_words[@]}" "$program" >"$work/out.log" 2>&1 || status=$?
  if [ "$expected" = pass ]; then
    if [ "$status" -eq 0 ]; then echo "ok   $name: passes"; continue; fi
  elif [ "$status" -eq 1 ] && grep -qF -- "$expected" "$work/out.log"; then
    echo "ok   $name: rejected"
    continue
  fi
  echo "FAIL $name: status $status, expected ${expected}:"; cat "$work/out.log"
  failures=$((failures + 1))
done

# Not an ARM program at all: the build machine's own shell.
status=0
"$check" --readelf "$readelf" "$(command -v sh)" >"$work/out.log" 2>&1 || status=$?
if [ "$status" -eq 1 ] && grep -qF "not ARM" "$work/out.log"; then
  echo "ok   a program of the build machine: rejected"
else
  echo "FAIL a program of the build machine: status $status:"; cat "$work/out.log"
  failures=$((failures + 1))
fi

total=$((${#cases[@]} + 1))
echo "$((total - failures)) passed, $failures failed"
((failures == 0))
