#!/usr/bin/env bash
# Installs the Debian packages that the viewer, its tools and its tests need; quiet when all are there.
#
#   tools/setup.sh [--device]
#
# --device: those of the device build (tools/cross/run-arm-tests) instead.
set -euo pipefail

packages=(cmake g++ make pkg-config libsdl1.2-dev libsdl-ttf2.0-dev libsdl-gfx1.2-dev
          fonts-baekmuk fonts-dejavu-core googletest libgtest-dev libpng-dev libjpeg-dev libturbojpeg0-dev
          libcsv-dev libzip-dev libexif-dev
          clang-14 libclang-rt-14-dev valgrind strace xvfb)
# The cross binutils (the compilers come with tools/cross/make-toolchain.sh and run on the libraries named
# here), qemu-user, apt's key ring for the toolchain and the sysroot, GoogleTest's sources, busybox for the
# test of the device check, and the Korean font that the data kit and the tests read.
if [ "${1-}" = --device ]; then
  packages=(cmake make pkg-config binutils-arm-linux-gnueabi libisl23 libmpc3 libmpfr6 libgmp10 zlib1g
            qemu-user-static debian-archive-keyring googletest busybox fonts-baekmuk)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
