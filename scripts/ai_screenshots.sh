#!/bin/bash
# The enemy-AI page's pictures, taken by the bot in a window (run under Xvfb):
#   xvfb-run -a -s "-screen 0 1280x720x24" scripts/ai_screenshots.sh [OUT]
# carrier: the bot wins missions 1-6 headless on one settings store, then fights mission 7's
# carrier. cloak, pulse, laser, warp: a store whose first skill slot holds that module (the bot
# uses skill 1 when it is first hit in mission 1, at 9.8 s), pictured just after the use.
set -eu
BIN=${BIN:-$(dirname "$0")/../build/ci/bin}
Z=$BIN/zeph
OUT=${1:-/tmp/ai-shots}
mkdir -p "$OUT"
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
shot() {  # store frames picture
  "$Z" --bot --settings "$1" --screenshot "$OUT/$3" --frames "$2" --size 1280x720 > "$T/log" 2>&1
}

for i in 1 2 3 4 5 6; do "$Z" --headless --bot --settings "$T/carrier.sqlite" > /dev/null 2>&1; done
shot "$T/carrier.sqlite" 990 ai-carrier-fight.png

# name, catalog index, item id, frames
for row in "cloak 16 21 610" "pulse 17 22 615" "laser 20 25 605" "warp 23 28 640"; do
  set -- $row
  S="$T/$1.sqlite"
  "$Z" --headless --bot-until hangar --settings "$S" > /dev/null 2>&1
  # The default wear puts the Energy Shield (index 15, id 20) in the first slot.
  sqlite3 "$S" "update settings set value = cast(replace(replace(cast(value as text),
    '<equippedItems>' || char(10) || '    <int>15</int>', '<equippedItems>' || char(10) || '    <int>$2</int>'),
    '<equippedItemIds>' || char(10) || '      <int>20</int>', '<equippedItemIds>' || char(10) || '      <int>$3</int>') as blob)
    where cast(key as text) = 'VuvidedSave'"
  shot "$S" "$4" "ai-skill-$1.png"
done
echo "pictures in $OUT"
