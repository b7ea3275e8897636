#!/bin/bash
# The online shop and bag pictures: two zeph windows against one vesk-server on 127.0.0.1 (as
# scripts/online_screenshots.sh), Ann buying a Cloak and a Repair Kit in the hangar's shop.
#   xvfb-run -a -s "-screen 0 1280x720x24" scripts/items_screenshots.sh shop 3400
#   ... bag 3800    ... hangar 3800    (frames; OUT=dir, PORT=udp port, BIN=build/ci/bin)
set -u
BIN=${BIN:-$(dirname "$0")/../build/ci/bin}
Z=$BIN/zeph
PORT=${PORT:-47313}
OUT=${OUT:-/tmp/items-shots}
mkdir -p $OUT
$BIN/vesk-server --port $PORT --bind-address 127.0.0.1 --workers 1 > $OUT/server.log 2>&1 &
SRV=$!
sleep 0.5
A=$(mktemp -d); B=$(mktemp -d)
L="Canvas/MPLobbyPanel/"
H="Canvas/HeroSelectPanel/"
S="Canvas/MenuMusic/ItemShopPanel/"
W=Canvas/StartCanvas/OnlineButton  # not on screen in a match: a half-second wait
waits() { for ((i = 0; i < $1; i++)); do printf -- "--press\n%s\n" $W; done; }
stage=$1; frames=$2
mapfile -t annwait < <(waits 56)
mapfile -t bobwait < <(waits 46)
ann=(--press Canvas/StartCanvas/OnlineButton --press Canvas/PolicyPanel/AgreeButton --press Canvas/VESKMPPanel/ConnectButton
     --press ${L}ReadyButton --press $W --press $W --press $W --press $W --press ${L}StartButton
     --press "${H}HeroesPanel/HeroSlot (2)" --press ${H}SelectButton "${annwait[@]}"
     --press Canvas/MenuMusic/InventoryPanel/ShopButton --press ${S}ShopItemList/ShopEntry16 --press ${S}ShopItemDetails/BuyButton
     --press ${S}ShopItemDetails/CloseButton --press ${S}ShopItemList/ShopEntry2 --press ${S}ShopItemDetails/BuyButton
     --press ${S}ShopItemDetails/CloseButton)
bob=(--press Canvas/StartCanvas/OnlineButton --press Canvas/PolicyPanel/AgreeButton --press Canvas/VESKMPPanel/ConnectButton
     --press "${L}Slot5/PickButton (5)" --press ${L}ReadyButton --press $W --press $W --press $W --press $W --press $W
     --press $W --press $W --press ${H}SelectButton "${bobwait[@]}" --press Canvas/MenuMusic/InventoryPanel/ResumeButton)
case $stage in
  shop) ;;
  bag) ann+=(--press ${S}CloseButton --press Canvas/MenuMusic/InventoryPanel/ResumeButton);;
  # Back in the hangar, the right gun unequipped into the online bag.
  hangar) ann+=(--press ${S}CloseButton --press Canvas/MenuMusic/InventoryPanel/EquipmentPanel/WeaponR
                --press Canvas/MenuMusic/InventoryPanel/ItemDetails/ActionButton);;
esac
XDG_DATA_HOME=$A $Z --server 127.0.0.1:$PORT --name Ann "${ann[@]}" --screenshot $OUT/$stage.png --frames $frames --size 1280x720 > $OUT/ann.log 2>&1 &
ANN=$!
sleep 1.5
XDG_DATA_HOME=$B $Z --server 127.0.0.1:$PORT --name Bob "${bob[@]}" --screenshot $OUT/$stage-bob.png --frames $((frames+120)) --size 1280x720 > $OUT/bob.log 2>&1 &
BOB=$!
wait $ANN; wait $BOB
kill $SRV
rm -rf $A $B
