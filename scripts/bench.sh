#!/usr/bin/env bash
# Builds the benchmarks and prints the table of performance figures.
set -euo pipefail
# One build job per core.
jobs="$(nproc)"
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target corvalis-find corvalis_scan_bench corvalis_literal_bench
python3 bench/report.py build/release "$@"
