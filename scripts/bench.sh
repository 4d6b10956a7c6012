#!/usr/bin/env bash
# Builds the benchmarks and prints the table of performance figures.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j 2 --target corvalis-find corvalis_scan_bench corvalis_literal_bench
python3 bench/report.py build/release "$@"
