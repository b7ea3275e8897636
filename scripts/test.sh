#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test with CTest.
# Tests start the services they need themselves (vesk-server, redis-server, Xvfb) on loopback.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
jobs="$(nproc)"
cmake --preset ci >/dev/null
cmake --build --preset ci -j"$jobs"
cd build/ci
ctest --output-on-failure -j"$jobs" --timeout 600 "$@"
