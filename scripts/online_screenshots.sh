#!/bin/bash
# The online match's pictures: two zeph windows against one vesk-server on 127.0.0.1, each played
# by the online bot (zeph --online-bot), which waits for each screen before it presses and holds
# at the stage asked for. Ann (the master, slot 0) writes STAGE.png, Bob (slot 4) STAGE-bob.png.
#   xvfb-run -a -s "-screen 0 1280x720x24" scripts/online_screenshots.sh lobby 900
#   ... heroes 1300     ... match 2400      ... chat 2400
#   (frames to run; OUT=dir, PORT=udp port, BIN=build/ci/bin)
set -u
BIN=${BIN:-$(dirname "$0")/../build/ci/bin}
Z=$BIN/zeph
PORT=${PORT:-47311}
OUT=${OUT:-/tmp/online-shots}
mkdir -p "$OUT"
"$BIN/vesk-server" --port "$PORT" --bind-address 127.0.0.1 --workers 1 > "$OUT/server.log" 2>&1 &
SRV=$!
stage=$1; frames=$2
common=(--server "127.0.0.1:$PORT" --online-players 2 --size 1280x720)
case $stage in
  lobby)  ann=(--online-bot-until lobby); bob=(--online-bot-until lobby --online-slot 4);;
  heroes) ann=(--online-bot-until heroes --online-hero 1); bob=(--online-bot-until heroes --online-slot 4);;
  match)  ann=(--online-bot --online-hero 1); bob=(--online-bot --online-slot 4);;
  # The match with bots in the free slots (kills come sooner) and a few chat lines, typed once the
  # chat shows after a wait of 10 s (each press of the missing object "Wait" takes half a second).
  chat)   mapfile -t wait < <(for ((i = 0; i < 20; i++)); do printf -- "--press\nWait\n"; done)
          ann=(--online-bot --online-hero 1 --bots "${wait[@]}" --press "MessageCanvas/ChatWindow/ChatField=gl hf"
                --press "MessageCanvas/ChatWindow/ChatField=I take the left beacon")
          bob=(--online-bot --online-slot 4 "${wait[@]}" --press Wait --press Wait
                --press "MessageCanvas/ChatWindow/ChatField=you too, see you there");;
  *) echo "stage: lobby, heroes, match or chat" >&2; kill $SRV; exit 2;;
esac
# Ann first, so she creates the room and is its master.
"$Z" --name Ann "${common[@]}" "${ann[@]}" --screenshot "$OUT/$stage.png" --frames "$frames" > "$OUT/ann.log" 2>&1 &
ANN=$!
until grep -q "online-bot: in room" "$OUT/ann.log" 2>/dev/null || ! kill -0 $ANN 2>/dev/null; do sleep 0.2; done
"$Z" --name Bob "${common[@]}" "${bob[@]}" --screenshot "$OUT/$stage-bob.png" --frames "$frames" > "$OUT/bob.log" 2>&1 &
BOB=$!
wait $ANN; wait $BOB
kill $SRV
