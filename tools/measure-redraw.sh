#!/usr/bin/env bash
# Counts the instructions of one pan redraw of a 2400 x 1000 map under callgrind.
# Usage: tools/measure-redraw.sh [BUILD_DIR]   (default build/, as made by ./run-tests)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
command -v valgrind >/dev/null || { echo "needs valgrind (Debian package valgrind)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/subway/m"
cp /usr/share/fonts/truetype/baekmuk/gulim.ttf "$work/"
printf 'm subway/m/\n' >"$work/subway/maps.txt"
# A map picture of noise: the blit's cost does not depend on the colours, its exactness does.
python3 - "$work/subway/m/subway.bmp" <<'PY'
import random, struct, sys
w, h = 2400, 1000
random.seed(1)
row = (w * 3 + 3) // 4 * 4
pixels = bytearray(random.getrandbits(8) for _ in range(row * h))
header = b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
open(sys.argv[1], "wb").write(header + info + pixels)
PY
{ echo "frame 1"; for _ in $(seq 20); do echo "key right"; done; echo "frame 21"; echo "key tab"; } >"$work/script"
(cd "$work" && SDL_VIDEODRIVER=dummy LD_PRELOAD="$build/tools/harness/libsubway_harness.so" \
   SUBWAY_HARNESS_SCRIPT="$work/script" SUBWAY_HARNESS_TIMEOUT=300 \
   valgrind --tool=callgrind --callgrind-out-file="$work/out" "$build/src/subway_here" >/dev/null 2>&1) || true
total=$(callgrind_annotate --inclusive=yes "$work/out" | awk '/view.cpp:drawMap\(\) \[/ && !done {gsub(",", "", $1); print $1; done = 1}')
echo "drawMap: $total instructions in 21 redraws, $((total / 21)) per redraw"
