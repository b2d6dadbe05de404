#!/usr/bin/env bash
# The headless tour of the viewer (tools/tour.txt) on a fresh copy of a data folder, its frames saved as PNG.
#
#   tools/tour.sh VIEWER HARNESS DATA WORK
#
# VIEWER is subway_here, HARNESS the harness library (libsubway_harness.so), DATA a data folder for
# subway_here (build/sample). WORK gets tour-data/, a copy of DATA without the settings a viewer saved in it,
# and tour/, the frames; both are made anew on every run, so the tour always starts at the first map at 100 %.
# The viewer's lines go to stdout as it prints them (EUC-KR). The status is 0 when the viewer ended with its
# own 64 and every frame the tour saves is there, 1 otherwise.
set -euo pipefail

if (($# != 4)); then
  echo "usage: tour.sh VIEWER HARNESS DATA WORK" >&2
  exit 2
fi
viewer=$(realpath "$1")
harness=$(realpath "$2")
data=$3
work=$4
script=$(realpath "$(dirname "$0")/tour.txt")
[ -f "$data/subway/maps.txt" ] || { echo "tour.sh: $data is no data folder (no subway/maps.txt)" >&2; exit 1; }

mkdir -p "$work"
rm -rf "$work/tour-data" "$work/tour"
cp -r "$data" "$work/tour-data"
# The settings (and a temporary file of an interrupted save) choose the map and zoom the viewer starts with.
rm -f "$work/tour-data/subway/sub_data.txt" "$work/tour-data/subway/sub_data.txt."*
mkdir "$work/tour"

status=0
(cd "$work/tour-data" && SDL_VIDEODRIVER=dummy LD_PRELOAD="$harness" SUBWAY_HARNESS_SCRIPT="$script" "$viewer") ||
  status=$?
if [ "$status" -ne 64 ]; then
  echo "The tour ended with status $status" >&2
  exit 1
fi
# The paths of the script's saves are relative to the data folder it runs in.
missing=0
while read -r frame; do
  if [ ! -s "$work/tour-data/$frame" ]; then
    echo "The tour did not save $frame" >&2
    missing=$((missing + 1))
  fi
done < <(sed -n 's/^save  *//p' "$script")
((missing == 0)) || exit 1
