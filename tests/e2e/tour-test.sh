#!/usr/bin/env bash
# Tests that the headless tour of ./run-viewer (tools/tour.sh) runs any number of times in a row on one
# folder, whatever the sample holds of a viewer's saved settings, and saves the same frames each time.
#
#   tests/e2e/tour-test.sh TOUR VIEWER HARNESS SAMPLE
set -euo pipefail

if (($# != 4)); then
  echo "usage: tour-test.sh TOUR VIEWER HARNESS SAMPLE" >&2
  exit 2
fi
tour=$1
viewer=$2
harness=$3
sample=$4
script=$(dirname "$tour")/tour.txt
work=$(mktemp -d "${TMPDIR:-/tmp}/tour-test-XXXXXX")
trap 'rm -rf "$work"' EXIT
# A sanitized viewer runs with the harness preloaded ahead of its runtime.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0"

mapfile -t saves < <(sed -n 's/^save  *//p' "$script")
failures=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}

# run NAME DATA: the tour in $work/run on DATA; its frames must be those of the first run, kept in $work/first.
run() {
  local name=$1 data=$2 status=0 frame same=0
  "$tour" "$viewer" "$harness" "$data" "$work/run" >"$work/$name.log" 2>&1 || status=$?
  if ((status != 0)); then
    fail "$name: status $status"
    cat "$work/$name.log"
    return
  fi
  if [ "$(find "$work/run/tour" -type f | wc -l)" -ne "${#saves[@]}" ]; then
    fail "$name: $(find "$work/run/tour" -type f | wc -l) files in tour/, the script saves ${#saves[@]}"
    return
  fi
  if [ ! -d "$work/first" ]; then
    cp -r "$work/run/tour" "$work/first"
    echo "ok   $name: ${#saves[@]} frames"
    return
  fi
  for frame in "${saves[@]}"; do
    if cmp -s "$work/run/tour-data/$frame" "$work/first/${frame##*/}"; then
      same=$((same + 1))
    else
      fail "$name: $frame differs from the first run's"
    fi
  done
  ((same == ${#saves[@]})) && echo "ok   $name: the same ${#saves[@]} frames"
}

run "the first tour" "$sample"
run "the tour again on the folder of the first" "$sample"
run "a third tour" "$sample"

# The sample as a window's session leaves it: settings for the second map at 80 %, and the temporary file of a
# save cut short. Those settings do change where the viewer starts, so a tour that kept them would go astray.
cp -r "$sample" "$work/saved"
printf '1 0.800000' >"$work/saved/subway/sub_data.txt"
printf '0 0.5' >"$work/saved/subway/sub_data.txt.Xy12Ab"
printf 'frame 1\nsave %s\nkey tab\n' "$work/saved-start.png" >"$work/start.txt"
status=0
(cd "$work/saved" && SDL_VIDEODRIVER=dummy LD_PRELOAD="$harness" SUBWAY_HARNESS_SCRIPT="$work/start.txt" \
   "$viewer" >"$work/start.log" 2>&1) || status=$?
if ((status != 64)) || [ ! -s "$work/saved-start.png" ]; then
  fail "the viewer on the saved settings: status $status"
  cat "$work/start.log"
elif cmp -s "$work/saved-start.png" "$work/first/${saves[0]##*/}"; then
  fail "the saved settings do not change the viewer's first frame: the case below shows nothing"
fi
run "the tour on a sample with saved settings" "$work/saved"
[ -f "$work/saved/subway/sub_data.txt.Xy12Ab" ] || fail "the tour changed the data folder it was given"

echo "$failures failed"
((failures == 0))
