#!/usr/bin/env bash
# Builds corvalis-find and prints the reference search's performance table.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j 2 --target corvalis-find
python3 bench/refs_report.py build/release "$@"
