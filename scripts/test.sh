#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: an optimised
# build, then a build under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the web page in headless Chromium against the built corvalis-find.
# clang-tidy checks the sources against .clang-tidy with the optimised
# build's compile commands.
set -euo pipefail
# One build job per core.
jobs="$(nproc)"
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check_format.sh
for preset in release asan; do
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  if [ "$preset" = release ]; then
    tidy="$(command -v run-clang-tidy || command -v run-clang-tidy-14)"
    "$tidy" -p build/release -j "$jobs" -quiet "$PWD/src/" >build/release/clang-tidy.log 2>&1 || {
      grep -E 'error:' build/release/clang-tidy.log || cat build/release/clang-tidy.log
      echo "clang-tidy found problems: build/release/clang-tidy.log" >&2
      exit 1
    }
  fi
  ctest --preset "$preset" -j "$jobs"
done
bash scripts/web.sh test
