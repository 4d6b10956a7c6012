#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test: an optimised
# build, then a build under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/check_format.sh
for preset in release asan; do
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j 2
  ctest --preset "$preset" -j 2
done
