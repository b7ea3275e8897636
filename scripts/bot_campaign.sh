#!/bin/bash
# The whole campaign from a fresh install: the headless bot plays the next mission again and again
# on one new settings store, and each run's mission, result and game time are printed.
#   scripts/bot_campaign.sh [STORE]
# Environment: BIN (the folder of zeph, default build/ci/bin), LOGS (keep each run's log there).
# Exit status: 0 when every mission of the catalog was won in order, 1 at the first loss or stall.
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
BIN=${BIN:-$HERE/../build/ci/bin}
Z=$BIN/zeph
[ -x "$Z" ] || { echo "bot_campaign: no $Z (build first)" >&2; exit 2; }
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
STORE=${1:-$T/campaign.sqlite}
LOGS=${LOGS:-$T}
mkdir -p "$LOGS"
MISSIONS=$(ls "$HERE"/../assets/MissionsDB/mission_*.json | wc -l)

total=0
for run in $(seq 1 "$MISSIONS"); do
  log="$LOGS/run_$run.log"
  "$Z" --headless --bot --settings "$STORE" > "$log" 2>&1
  rc=$?
  mission=$(sed -n 's/^.*bot: mission \([0-9]*\) "\([^"]*\)".*$/\1 "\2"/p' "$log" | head -1)
  seconds=$(sed -n 's/^.*frames, \([0-9.]*\) s game time.*$/\1/p' "$log" | tail -1)
  if [ "$rc" -eq 0 ] && grep -q 'bot: victory panel' "$log"; then
    result=won
  elif grep -q 'the bot lost the mission' "$log"; then
    result=lost
  elif grep -q 'the bot did not finish' "$log"; then
    result="stalled ($(sed -n 's/^.*(stuck at \(.*\))$/\1/p' "$log" | tail -1))"
  else
    result="failed (exit $rc)"
  fi
  printf 'run %2d: mission %-28s %-22s %8s s game time\n' "$run" "${mission:-?}" "$result" "${seconds:-?}"
  if [ "$result" != won ]; then
    echo "bot_campaign: stopped; the run's log is $log (kept with LOGS=DIR)"
    [ "$LOGS" = "$T" ] && tail -20 "$log"
    exit 1
  fi
  total=$(awk -v a="$total" -v b="${seconds:-0}" 'BEGIN { printf "%.2f", a + b }')
done
echo "bot_campaign: all $MISSIONS missions won, $total s game time in all"
