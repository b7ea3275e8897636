#!/usr/bin/env bash
# Installs what is missing, builds everything (Release) and starts the game.
# Without a display the game runs headless and prints what happens. Extra arguments go to zeph.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
exec "$root/build/release/bin/zeph" "$@"
