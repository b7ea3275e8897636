#!/usr/bin/env bash
# Builds the whole tree with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan-all
# and runs every test under them. Not part of CI: a full sanitized build takes several minutes.
# Extra arguments go to both ctest runs (e.g. --repeat until-fail:3). The fuzz targets carry
# their own sanitizers and run in the ordinary suite.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build-asan-all"
jobs="$(nproc)"
# Sanitized code runs several times slower; more parallel tests than this starve the loopback
# tests' deadlines.
test_jobs=$(( jobs < 8 ? jobs : 8 ))
flags="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug \
  "-DCMAKE_CXX_FLAGS=$flags" "-DCMAKE_C_FLAGS=$flags" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j"$jobs"

cd "$build"
export UBSAN_OPTIONS=print_stacktrace=1
# Drawing tests load Mesa, whose swrast driver keeps a few bytes per GL context and is unloaded
# before the leak check runs, so no suppression can name it; those tests run without leak checks.
gl='^(RendererTest|ScreenshotSmokeTest|FrontendGlTest)\.'
status=0
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp" \
  ctest --output-on-failure -j"$test_jobs" --timeout 600 -LE fuzz -E "$gl" "$@" || status=1
ASAN_OPTIONS=detect_leaks=0 \
  ctest --output-on-failure -j"$test_jobs" --timeout 600 -R "$gl" "$@" || status=1
exit "$status"
