#!/bin/bash
# The online match's pictures: two zeph windows against one vesk-server on 127.0.0.1, each
# pressing through the menus (--press, one press every half second; a press on something not on
# screen is skipped, which is how the scripts wait). Ann (the master) writes STAGE.png.
#   xvfb-run -a -s "-screen 0 1280x720x24" scripts/online_screenshots.sh lobby 1500
#   ... heroes 1900     ... match 3800      (frames; OUT=dir, PORT=udp port, BIN=build/ci/bin)
set -u
BIN=${BIN:-$(dirname "$0")/../build/ci/bin}
Z=$BIN/zeph
PORT=${PORT:-47311}
OUT=${OUT:-/tmp/online-shots}
mkdir -p $OUT
$BIN/vesk-server --port $PORT --bind-address 127.0.0.1 --workers 1 > $OUT/server.log 2>&1 &
SRV=$!
sleep 0.5
A=$(mktemp -d); B=$(mktemp -d)
L="Canvas/MPLobbyPanel/"
H="Canvas/HeroSelectPanel/"
stage=$1; frames=$2
ann=(--press Canvas/StartCanvas/OnlineButton --press Canvas/PolicyPanel/AgreeButton --press Canvas/VESKMPPanel/ConnectButton)
bob=(--press Canvas/StartCanvas/OnlineButton --press Canvas/PolicyPanel/AgreeButton --press Canvas/VESKMPPanel/ConnectButton
     --press "${L}Slot5/PickButton (5)" --press ${L}ReadyButton)
case $stage in
  lobby) ann+=(--press ${L}ReadyButton);;
  heroes) ann+=(--press ${L}ReadyButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press ${L}StartButton --press "${H}HeroesPanel/HeroSlot (2)");;
  match) ann+=(--press ${L}ReadyButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press ${L}StartButton --press "${H}HeroesPanel/HeroSlot (2)" --press ${H}SelectButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/MenuMusic/InventoryPanel/ResumeButton)
         bob+=(--press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press ${H}SelectButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/StartCanvas/OnlineButton --press Canvas/MenuMusic/InventoryPanel/ResumeButton);;
esac
XDG_DATA_HOME=$A $Z --server 127.0.0.1:$PORT --name Ann "${ann[@]}" --screenshot $OUT/$stage.png --frames $frames --size 1280x720 > $OUT/ann.log 2>&1 &
ANN=$!
sleep 1.5
XDG_DATA_HOME=$B $Z --server 127.0.0.1:$PORT --name Bob "${bob[@]}" --screenshot $OUT/$stage-bob.png --frames $((frames+120)) --size 1280x720 > $OUT/bob.log 2>&1 &
BOB=$!
wait $ANN; wait $BOB
kill $SRV
rm -rf $A $B
