#!/usr/bin/env bash
# Runs vesk_load's load phase at several player counts, on loopback and over veth, each point
# RUNS times, for this build's server and (when BEFORE_SERVER and BEFORE_LOAD name an older
# server and the load program that speaks its protocol) an older one, interleaved so both share
# the machine's noise. Appends the raw "vesk_load" lines, each after a "# run= n= net= v=" line,
# to OUT. Every run is bounded (timeout); veth needs root (CAP_NET_ADMIN).
#
#   bench/vesk/figures.sh build/release/bin
#   BEFORE_SERVER=/tmp/old/vesk-server BEFORE_LOAD=/tmp/old/vesk_load bench/vesk/figures.sh build/release/bin
# BEFORE_ARGS are the load program's flags for the older server (default --legacy-server; empty
# when it takes today's flags). The load program prints send calls and CPU per relayed message.
set -uo pipefail
bin="${1:?directory with vesk-server and vesk_load}"
out="${OUT:-vesk-figures.log}"
points="${POINTS:-2000 3000 4000 5000 6000}"
nets="${NETS:-loopback veth}"
runs="${RUNS:-3}"
duration="${DURATION:-5}"
versions="new"
[[ -n "${BEFORE_SERVER:-}" && -n "${BEFORE_LOAD:-}" ]] && versions="old new"
for run in $(seq 1 "$runs"); do
  for n in $points; do
    for net in $nets; do
      for v in $versions; do
        server="$bin/vesk-server" load="$bin/vesk_load" extra=()
        if [[ $v == old ]]; then
          server="$BEFORE_SERVER" load="$BEFORE_LOAD"
          read -ra extra <<< "${BEFORE_ARGS---legacy-server}"
        fi
        echo "# run=$run n=$n net=$net v=$v $(date +%T) $(cat /proc/loadavg)" >> "$out"
        timeout 150 "$load" --server "$server" "${extra[@]}" --players "$n" --duration "$duration" --warmup 2 \
          --phases load --server-cores 0-1 --net "$net" --nice -10 2>&1 | grep '^vesk_load' | sed "s/^/$v /" >> "$out"
      done
    done
  done
done
