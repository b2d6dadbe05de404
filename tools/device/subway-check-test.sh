#!/usr/bin/env bash
# Tests subway-check under busybox's sh and tools on staged device trees, each with one need taken away.
#
#   tools/device/subway-check-test.sh CHECK DATA_ROOT DATA SYSROOT TOOLCHAIN
#
# CHECK is the configured subway-check, DATA_ROOT the data root it was configured with, DATA the device's
# data folder (subway/ and gulim.ttf), SYSROOT the armel sysroot (Debian's multiarch layout, its loader,
# C library, SDL with every library it needs, and gconv files) and TOOLCHAIN the cross toolchain, whose older
# C library, placed as an older device has it (/lib/libc.so.6 -> libc-2.31.so), makes the second layout,
# with stand-ins for that device's own SDL and SDL_ttf built against it. The script runs with a PATH of
# busybox's applets cat, dd, grep, head, ls, od, rm, sed and tr alone, so that it cannot lean on a tool a
# device's busybox may lack; the device's loader, which it asks what SDL and SDL_ttf need, runs under
# qemu-arm-static (SUBWAY_CHECK_EMULATOR).
set -euo pipefail

if (($# != 5)); then
  echo "usage: subway-check-test.sh CHECK DATA_ROOT DATA SYSROOT TOOLCHAIN" >&2
  exit 2
fi
check=$1
data_root=$2
data=$3
sysroot=$4
toolchain_lib=$5/usr/arm-linux-gnueabi/lib
cc=$5/usr/bin/arm-linux-gnueabi-gcc
busybox=$(command -v busybox || true)
qemu=$(command -v qemu-arm-static || true)
if [ -z "$busybox" ] || [ -z "$qemu" ]; then
  echo "subway-check-test.sh: busybox or qemu-arm-static is missing (apt-get install busybox qemu-user-static)" >&2
  exit 1
fi
emulator="$qemu -cpu arm926"
work=$(mktemp -d "${TMPDIR:-/tmp}/subway-check-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
# Readable by anyone: the case of a data root the user cannot write runs as nobody when the test is root.
chmod 755 "$work"
mkdir "$work/bin"
cp "$check" "$work/subway-check"
check=$work/subway-check
for applet in cat dd grep head ls od rm sed tr; do
  ln -s "$busybox" "$work/bin/$applet"
done

multiarch=arm-linux-gnueabi
gconv=$sysroot/usr/lib/$multiarch/gconv
# The libraries SDL_ttf needs, directly or not (SDL and its sound, X11 and terminal libraries among them),
# with the C library: the sysroot's loader lists them, as device paths.
mapfile -t closure < <(LD_TRACE_LOADED_OBJECTS=1 $emulator -L "$sysroot" "$sysroot/lib/ld-linux.so.3" \
                         "$sysroot/usr/lib/$multiarch/libSDL_ttf-2.0.so.0" | sed -n 's/^[[:space:]]*[^ ]* => \(\/[^ ]*\) .*/\1/p')
if ((${#closure[@]} < 10)); then
  echo "subway-check-test.sh: the sysroot's loader listed ${#closure[@]} libraries for SDL_ttf" >&2
  exit 1
fi
# The older device's own SDL and SDL_ttf, built for its glibc 2.31: stand-ins that need what the real ones
# need first (SDL its sound library, SDL_ttf FreeType and SDL).
mkdir "$work/own"
echo 'int subway_check_stand_in(void) { return 0; }' >"$work/own/stand_in.c"
own_library() {
  local soname=$1
  shift
  "$cc" -shared -fPIC -o "$work/own/$soname" -Wl,-soname,"$soname" "$work/own/stand_in.c" -Wl,--no-as-needed "$@"
}
own_library libasound.so.2
own_library libfreetype.so.6
own_library libSDL-1.2.so.0 "$work/own/libasound.so.2" -lm
own_library libSDL_ttf-2.0.so.0 "$work/own/libSDL-1.2.so.0" "$work/own/libfreetype.so.6" -lm
# stage LAYOUT DIR: a device's files in DIR, as Debian's armel has them ("debian") or as an older device
# does ("flat": everything in /lib and /usr/lib, glibc 2.31, no ld.so.conf).
stage() {
  local layout=$1 dir=$2 libdir gconv_dir library
  mkdir -p "$dir/lib" "$dir/usr/lib"
  if [ "$layout" = debian ]; then
    libdir=$dir/usr/lib/$multiarch
    gconv_dir=$libdir/gconv
    mkdir -p "$dir/lib/$multiarch" "$libdir" "$dir/etc/ld.so.conf.d"
    cp -L "$sysroot/lib/ld-linux.so.3" "$dir/lib/$multiarch/ld-linux.so.3"
    ln -s "$multiarch/ld-linux.so.3" "$dir/lib/ld-linux.so.3"
    for library in "${closure[@]}" "/usr/lib/$multiarch/libSDL_ttf-2.0.so.0"; do
      mkdir -p "$dir${library%/*}"
      cp -L "$sysroot$library" "$dir$library"
    done
    echo 'include /etc/ld.so.conf.d/*.conf' >"$dir/etc/ld.so.conf"
    printf '# Multiarch support\n/lib/%s\n/usr/lib/%s\n' "$multiarch" "$multiarch" >"$dir/etc/ld.so.conf.d/$multiarch.conf"
  else
    libdir=$dir/usr/lib
    gconv_dir=$libdir/gconv
    cp "$toolchain_lib/ld-2.31.so" "$toolchain_lib/libc-2.31.so" "$toolchain_lib/libm-2.31.so" "$dir/lib/"
    ln -s ld-2.31.so "$dir/lib/ld-linux.so.3"
    ln -s libc-2.31.so "$dir/lib/libc.so.6"
    ln -s libm-2.31.so "$dir/lib/libm.so.6"
    cp "$work/own/"*.so.* "$libdir/"
  fi
  mkdir -p "$gconv_dir"
  cp "$gconv/EUC-KR.so" "$gconv/libKSC.so" "$gconv/gconv-modules" "$gconv_dir/"
  [ "$layout" = debian ] && cp -r "$gconv/gconv-modules.d" "$gconv/gconv-modules.cache" "$gconv_dir/"
  mkdir -p "$dir$data_root"
  cp -r "$data/." "$dir$data_root"
}
stage debian "$work/debian"
stage flat "$work/flat"
# A byte of a file set to an octal value, for loaders of another ABI.
poke() { printf "\\$3" | dd of="$1" bs=1 seek="$2" conv=notrunc 2>/dev/null; }
# The C library's banner ("... release version 2.31.") changed in place, the library still a working one;
# a library without that banner stops the test.
banner() { grep -q 'release version 2\.31\.' lib/libc-2.31.so && sed -i "s/release version 2\.31\./$1/" lib/libc-2.31.so; }

d=$data_root
m=$multiarch
sdl="SDL: /usr/lib/$m/libSDL-1.2.so.0"
ttf="SDL_ttf: /usr/lib/$m/libSDL_ttf-2.0.so.0"
not_found="which the loader /lib/ld-linux.so.3 does not find"
# name | layout | what is done to the tree, in it | environment ("no emulator": the loader is not run) |
# "pass" (or "pass:" and words of an ok line), or the starts of the FAIL lines in their order, joined by "~":
# a need taken away fails alone, unless the next ones depend on it
cases=(
  "a Debian armel device|debian|||pass"
  "an older device with glibc 2.31 in /lib|flat|||pass"
  "no loader|debian|rm lib/ld-linux.so.3||FAIL loader: no /lib/ld-linux.so.3"
  "the loader of another machine|flat|rm lib/ld-linux.so.3; cp -L /bin/sh lib/ld-linux.so.3||FAIL loader: /lib/ld-linux.so.3 is not an ARM ELF"
  "an old-ABI loader|flat|poke lib/ld-2.31.so 39 000||FAIL loader: /lib/ld-linux.so.3 is not ARM EABI version 5"
  "a hard-float loader|flat|poke lib/ld-2.31.so 37 004||FAIL loader: /lib/ld-linux.so.3 is for hard-float"
  "a loader that does not run|flat|head -c 4096 lib/ld-2.31.so >ld; mv ld lib/ld-2.31.so||FAIL SDL: the loader /lib/ld-linux.so.3 did not answer what /usr/lib/libSDL-1.2.so.0 needs~FAIL SDL_ttf: the loader /lib/ld-linux.so.3 did not answer"
  "no C library|debian|rm lib/$m/libc.so.6||FAIL C library: no libc.so.6~FAIL $sdl needs libc.so.6, $not_found~FAIL $ttf needs libc.so.6, $not_found"
  "a C library known by its file name alone|flat|banner 'release versi0n 2.31.'||pass"
  "a C library older than 2.4|flat|banner 'release version 2.3.6'||FAIL C library: glibc 2.3, /lib/libc.so.6: 2.4 or later needed"
  "no SDL|debian|rm usr/lib/$m/libSDL-1.2.so.0||FAIL SDL: no libSDL-1.2.so.0~FAIL $ttf needs libSDL-1.2.so.0, $not_found"
  "no SDL_ttf|flat|rm usr/lib/libSDL_ttf-2.0.so.0||FAIL SDL_ttf: no libSDL_ttf-2.0.so.0"
  "SDL where LD_LIBRARY_PATH says|flat|mkdir opt; mv usr/lib/libSDL-1.2.so.0 opt/|LD_LIBRARY_PATH=/opt|pass"
  "SDL outside the loader's folders|flat|mkdir opt; mv usr/lib/libSDL-1.2.so.0 opt/||FAIL SDL: no libSDL-1.2.so.0~FAIL SDL_ttf: /usr/lib/libSDL_ttf-2.0.so.0 needs libSDL-1.2.so.0, $not_found"
  "no FreeType, which SDL_ttf needs|debian|rm usr/lib/$m/libfreetype.so.6||FAIL $ttf needs libfreetype.so.6, $not_found"
  "no sound library, which SDL needs|debian|rm usr/lib/$m/libasound.so.2||FAIL $sdl needs libasound.so.2, $not_found~FAIL $ttf needs libasound.so.2, $not_found"
  "no Ogg, five libraries below SDL|debian|rm usr/lib/$m/libogg.so.0||FAIL $sdl needs libogg.so.0, $not_found~FAIL $ttf needs libogg.so.0, $not_found"
  "the older device without its FreeType|flat|rm usr/lib/libfreetype.so.6||FAIL SDL_ttf: /usr/lib/libSDL_ttf-2.0.so.0 needs libfreetype.so.6, $not_found"
  "FreeType where LD_LIBRARY_PATH says|flat|mkdir opt; mv usr/lib/libfreetype.so.6 opt/|LD_LIBRARY_PATH=/opt|pass"
  "a FreeType built for a newer C library|flat|cp ../debian/usr/lib/$m/{libfreetype.so.6,libpng16.so.16,libbrotlidec.so.1,libbrotlicommon.so.1} ../debian/lib/$m/libz.so.1 usr/lib/||FAIL SDL_ttf: /usr/lib/libSDL_ttf-2.0.so.0 does not load: /lib/libc.so.6: version \`GLIBC_2.3"
  "the loader not run from another machine|debian|rm usr/lib/$m/libfreetype.so.6|no emulator|pass:$ttf (the libraries it needs not asked: set SUBWAY_CHECK_EMULATOR"
  "no EUC-KR converter|debian|rm usr/lib/$m/gconv/EUC-KR.so||FAIL EUC-KR converter: no EUC-KR.so"
  "the converter without libKSC.so|flat|rm usr/lib/gconv/libKSC.so||FAIL EUC-KR converter: /usr/lib/gconv/EUC-KR.so is there but not libKSC.so"
  "the converter without gconv-modules|flat|rm usr/lib/gconv/gconv-modules||FAIL EUC-KR converter: /usr/lib/gconv/EUC-KR.so is there but no gconv-modules"
  "converters where GCONV_PATH says|flat|mv usr/lib/gconv opt|GCONV_PATH=/opt|pass"
  "no data root|debian|rm -r .${d}||FAIL data root: no folder $d~FAIL font: no ${d}gulim.ttf~FAIL catalogue: no ${d}subway/maps.txt"
  "a data root without subway/|flat|mv .${d}subway .${d}elsewhere||FAIL data root: $d has no subway/~FAIL catalogue: no ${d}subway/maps.txt"
  "a data root the user cannot write|debian|chmod 555 .${d}subway|nobody|FAIL data root: ${d}subway/ is not writable"
  "no font|flat|rm .${d}gulim.ttf||FAIL font: no ${d}gulim.ttf"
  "a font that is no TrueType font|debian|echo text >.${d}gulim.ttf||FAIL font: ${d}gulim.ttf is not a TrueType font"
  "no catalogue|flat|rm .${d}subway/maps.txt||FAIL catalogue: no ${d}subway/maps.txt"
  "an empty catalogue|debian|: >.${d}subway/maps.txt||FAIL catalogue: ${d}subway/maps.txt names no map"
  "a catalogue made for another data root|flat|echo 'name /elsewhere/map/' >.${d}subway/maps.txt||FAIL catalogue: ${d}subway/maps.txt, 1 map, but no /elsewhere/map/subway.bmp"
)
needs=8
failures=0
for entry in "${cases[@]}"; do
  IFS='|' read -r name layout action environment expected <<<"$entry"
  tree=$work/case
  rm -rf "$tree"
  cp -a "$work/$layout" "$tree"
  (cd "$tree" && eval "$action")
  run=(env -i "PATH=$work/bin" "SUBWAY_CHECK_ROOT=$tree")
  case $environment in
    "no emulator") ;;
    nobody) run+=("SUBWAY_CHECK_EMULATOR=$emulator")
            [ "$(id -u)" -ne 0 ] || run=(setpriv --reuid=65534 --regid=65534 --clear-groups "${run[@]}") ;;
    *) run+=("SUBWAY_CHECK_EMULATOR=$emulator")
       [ -z "$environment" ] || run+=("$environment") ;;
  esac
  status=0
  "${run[@]}" "$busybox" sh "$check" >"$work/out.log" 2>&1 || status=$?
  oks=$(grep -c '^ok   ' "$work/out.log" || true)
  mapfile -t fails < <(grep '^FAIL ' "$work/out.log" || true)
  lines=$(wc -l <"$work/out.log")
  if [ "${expected%%:*}" = pass ]; then
    words=${expected#pass}
    words=${words#:}
    if [ "$status" -eq 0 ] && [ "$oks" -eq "$needs" ] && [ "$lines" -eq $((needs + 1)) ] &&
       { [ -z "$words" ] || grep -qF "ok   $words" "$work/out.log"; }; then
      echo "ok   $name: every need met${words:+ (\"$words\")}"
      continue
    fi
  else
    IFS='~' read -ra starts <<<"$expected"
    matched=0
    if [ "${#fails[@]}" -eq "${#starts[@]}" ]; then
      for i in "${!starts[@]}"; do
        [[ ${fails[i]} == "${starts[i]}"* ]] && matched=$((matched + 1))
      done
    fi
    if [ "$status" -eq 1 ] && [ "$matched" -eq "${#starts[@]}" ] && [ "$oks" -eq $((needs - matched)) ] &&
       [ "$lines" -eq $((needs + 1)) ]; then
      echo "ok   $name: ${fails[*]}"
      continue
    fi
  fi
  echo "FAIL $name: status $status, expected ${expected}:"
  cat "$work/out.log"
  failures=$((failures + 1))
done
echo "$((${#cases[@]} - failures)) passed, $failures failed"
((failures == 0))
