#!/usr/bin/env bash
# Builds corvalis-find and prints the reference search's performance table.
set -euo pipefail
# One build job per core.
jobs="$(nproc)"
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$jobs" --target corvalis-find
python3 bench/refs_report.py build/release "$@"
