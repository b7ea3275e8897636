#!/bin/bash
# The self-hosted menu's picture: a zeph-master on 127.0.0.1, two headless games hosting
# "Alpha" and "Bravo" through the menu, and a zeph window that opens the self-hosted menu
# (--press, one press every half second) and writes OUT/self-hosted-menu.png.
#   xvfb-run -a -s "-screen 0 1280x720x24" scripts/self_hosted_screenshot.sh [frames]
#   (OUT=dir, BIN=build/ci/bin)
set -u
BIN=${BIN:-$(dirname "$0")/../build/ci/bin}
OUT=${OUT:-/tmp/self-hosted-shots}
frames=${1:-400}
mkdir -p "$OUT"
CERTS=$(mktemp -d)
"$(dirname "$0")/make-test-certs.sh" "$CERTS" > /dev/null
"$BIN/zeph-master" --cert "$CERTS/server.pem" --key "$CERTS/server.key" --bind-address 127.0.0.1 \
  --port 0 --stun-port 0 --database :memory: > "$OUT/master.log" 2>&1 &
MASTER=$!
for _ in $(seq 50); do grep -q "master started" "$OUT/master.log" && break; sleep 0.1; done
HTTPS=$(sed -n 's/.*https=\([0-9]*\).*/\1/p' "$OUT/master.log" | head -1)
STUN=$(sed -n 's/.*stun=\([0-9]*\).*/\1/p' "$OUT/master.log" | head -1)
common=(--master "https://127.0.0.1:$HTTPS" --master-cert "$CERTS/ca.pem" --stun "127.0.0.1:$STUN" --bind 127.0.0.1)
"$BIN/zeph" --headless --seconds 40 "${common[@]}" --host-game Alpha --name Ann > "$OUT/alpha.log" 2>&1 &
A=$!
"$BIN/zeph" --headless --seconds 40 "${common[@]}" --host-game Bravo --name Bob > "$OUT/bravo.log" 2>&1 &
B=$!
for _ in $(seq 100); do grep -q registered "$OUT/alpha.log" && grep -q registered "$OUT/bravo.log" && break; sleep 0.2; done
D=$(mktemp -d)
XDG_DATA_HOME=$D "$BIN/zeph" "${common[@]}" --name Cid --press Canvas/StartCanvas/SelfHostedButton \
  --press Canvas/PolicyPanel/AgreeButton --press "Canvas/MPPanel/ServerList/Viewport/MPRoomList/MPRoomButton (2)" \
  --screenshot "$OUT/self-hosted-menu.png" --frames "$frames" --size 1280x720 > "$OUT/window.log" 2>&1
kill $A $B $MASTER 2>/dev/null
wait 2>/dev/null
rm -rf "$CERTS" "$D"
