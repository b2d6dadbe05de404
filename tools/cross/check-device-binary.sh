#!/usr/bin/env bash
# Checks that an executable is what the device runs: ARM, EABI5, soft-float, ARMv5TE, a symbol hash table old
# loaders read, and only its libraries.
#
#   tools/cross/check-device-binary.sh [--readelf PATH] [--max-glibc VERSION] [--needed "LIBRARY..."] EXECUTABLE
#
# Read from readelf's header, build attributes, program headers, section headers and dynamic section. Every
# fault found is one line "device check: ..." on stderr, and the exit status is 1; a passing binary gets one
# summary line.
# The libraries needed must be the C library's, SDL's and SDL_ttf's; with --needed, exactly those listed
# (in any order). --max-glibc fails a binary that needs a newer GLIBC_ symbol version than the device's C
# library has.
set -euo pipefail

readelf=arm-linux-gnueabi-readelf
max_glibc=
exact_needed=
while (($#)); do
  case $1 in
    --readelf) readelf=${2:?}; shift 2 ;;
    --max-glibc) max_glibc=${2-}; shift 2 ;;
    --needed) exact_needed=${2-}; shift 2 ;;
    -*) echo "check-device-binary.sh: unknown option $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if (($# != 1)); then
  echo "usage: check-device-binary.sh [--readelf PATH] [--max-glibc VERSION] [--needed \"LIBRARY...\"] EXECUTABLE" >&2
  exit 2
fi
binary=$1
[ -f "$binary" ] || { echo "device check: $binary: no such file" >&2; exit 1; }

faults=0
fault() {
  echo "device check: $binary: $*" >&2
  faults=$((faults + 1))
}

# The C library (its loader, libm, and libpthread and libdl of C libraries before 2.34), SDL and SDL_ttf, at
# the sonames of Debian's armel packages. The C++ runtime and SDL_gfx are linked in: a device may lack them,
# and SDL_gfx's soname moves with its releases.
allowed_library() {
  case $1 in
    libc.so.6 | libm.so.6 | ld-linux.so.3 | libpthread.so.0 | libdl.so.2) return 0 ;;
    libSDL-1.2.so.0 | libSDL_ttf-2.0.so.0) return 0 ;;
  esac
  return 1
}

if ! header=$(LC_ALL=C "$readelf" -h "$binary" 2>&1); then
  echo "device check: $binary: not an ELF file: $header" >&2
  exit 1
fi
field() { sed -n "s/^ *$1: *//p" <<<"$header"; }
[ "$(field Class)" = ELF32 ] || fault "class is $(field Class), not ELF32"
[ "$(field Machine)" = ARM ] || fault "machine is $(field Machine), not ARM"
case $(field Type) in
  EXEC* | DYN*) ;;
  *) fault "type is $(field Type), not an executable" ;;
esac
flags=$(field Flags)
[[ $flags == *"Version5 EABI"* ]] || fault "flags '$flags' do not say Version5 EABI"
[[ $flags == *"soft-float ABI"* ]] || fault "flags '$flags' do not say soft-float ABI (the device's calling convention)"

attributes=$(LC_ALL=C "$readelf" -A "$binary")
tag() { sed -n "s/^ *$1: *//p" <<<"$attributes" | head -n1; }
if [[ $attributes != *"Attribute Section: aeabi"* ]]; then
  fault "no aeabi build attributes"
else
  # Anything newer than ARMv5TE (v5TEJ's BXJ, v6's media instructions, v7) may trap on the device.
  case $(tag Tag_CPU_arch) in
    v4 | v4T | v5T | v5TE) ;;
    *) fault "Tag_CPU_arch is '$(tag Tag_CPU_arch)', not v5TE or older" ;;
  esac
  [ "$(tag Tag_ARM_ISA_use)" = Yes ] || fault "Tag_ARM_ISA_use is '$(tag Tag_ARM_ISA_use)', not Yes"
  case $(tag Tag_THUMB_ISA_use) in
    '' | Thumb-1) ;;
    *) fault "Tag_THUMB_ISA_use is '$(tag Tag_THUMB_ISA_use)', not Thumb-1" ;;
  esac
  # The device has no floating-point unit: no VFP or NEON instructions, no arguments in VFP registers.
  for fp_tag in Tag_FP_arch Tag_Advanced_SIMD_arch Tag_MVE_arch; do
    value=$(tag "$fp_tag")
    [ -z "$value" ] || [ "$value" = "No" ] || fault "$fp_tag is '$value': floating-point hardware instructions"
  done
  case $(tag Tag_ABI_VFP_args) in
    '' | AAPCS | 'AAPCS (base variant)') ;;
    *) fault "Tag_ABI_VFP_args is '$(tag Tag_ABI_VFP_args)': arguments in VFP registers" ;;
  esac
fi

interpreter=$(LC_ALL=C "$readelf" -l "$binary" | sed -n 's/.*\[Requesting program interpreter: \(.*\)\]/\1/p')
if [ -n "$interpreter" ] && [ "$interpreter" != /lib/ld-linux.so.3 ]; then
  fault "program interpreter is $interpreter, not /lib/ld-linux.so.3 (armel's)"
fi

needed=$(LC_ALL=C "$readelf" -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for library in $needed; do
  allowed_library "$library" || fault "needs $library, which is none of the C library, SDL, SDL_ttf"
done
if [ -n "$exact_needed" ]; then
  for library in $needed; do
    grep -qxF -- "$library" <<<"${exact_needed// /$'\n'}" || fault "needs $library, which is not in the list: $exact_needed"
  done
  for library in $exact_needed; do
    grep -qxF -- "$library" <<<"$needed" || fault "does not need $library of the list: $exact_needed"
  done
fi
if [ -n "$interpreter" ] && ! grep -qx libc.so.6 <<<"$needed"; then
  fault "dynamically linked but not against libc.so.6"
fi
# The loader finds the program's symbols through a hash table: .gnu.hash is read only from glibc 2.5 on.
if [ -n "$interpreter" ] && ! LC_ALL=C "$readelf" -S -W "$binary" | grep -q ' \.hash  *HASH '; then
  fault "no .hash section, which loaders before glibc 2.5 need (they do not read .gnu.hash): link with -Wl,--hash-style=both"
fi

glibc_needed=$(LC_ALL=C "$readelf" -V -W "$binary" | grep -o 'GLIBC_[0-9][0-9.]*' | sed 's/GLIBC_//' | sort -uV | tail -n1)
if [ -n "$max_glibc" ] && [ -n "$glibc_needed" ] &&
   [ "$(printf '%s\n%s\n' "$glibc_needed" "$max_glibc" | sort -V | tail -n1)" != "$max_glibc" ]; then
  fault "needs GLIBC_$glibc_needed, newer than the device's $max_glibc"
fi

if ((faults)); then
  exit 1
fi
echo "device check: $binary: ARM ELF32, EABI5 soft-float, $(tag Tag_CPU_arch), needs ${needed//$'\n'/ }, GLIBC_${glibc_needed:-none}"
