#!/usr/bin/env bash
# Sets up the machine, builds Corvalis and starts the window.
set -euo pipefail
# One build job per core.
jobs="$(nproc)"
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset app >/dev/null
cmake --build --preset app -j "$jobs"
if [ -x build/app/src/app/corvalis ]; then
  exec build/app/src/app/corvalis "$@"
fi
exec build/app/src/app/corvalis-find --help
