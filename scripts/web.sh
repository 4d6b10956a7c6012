#!/usr/bin/env bash
# The web page: the engine compiled to WebAssembly with Emscripten.
#   scripts/web.sh          build, then serve build/web on http://127.0.0.1:8000
#   scripts/web.sh build    build the page into build/web/
#   scripts/web.sh test     build, then run the browser tests in headless Chromium
#   scripts/web.sh bench    build, then print the speed table (page against corvalis-find)
#   scripts/web.sh screenshot [OUTPUT.png]   build, then write docs/web.png
#   scripts/web.sh capstone build Capstone (68000 only) for WebAssembly from
#                           Debian's source package, in build/web-capstone
# PORT sets the port to serve on. The page also works opened from disk:
# build/web/index.html.
set -euo pipefail
# One build job per core.
jobs="$(nproc)"
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
command="${1:-serve}"

# Debian's Emscripten runs its tools with the system's node and finds its
# modules (acorn and others) among Debian's node packages; a node that is
# not Debian's does not look there by itself.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

build_page() {
  bash scripts/setup.sh
  build_capstone
  emcmake cmake -S src/web -B build/web-engine -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build build/web-engine -j "$jobs"
}

# Capstone for WebAssembly from Debian's own source package, fetched and
# checked by apt (src/web/capstone_source.sh), 68000 only; in the build
# folder, never committed. Done once: a later call finds it built.
build_capstone() {
  local dir=build/web-capstone
  [ -f "$dir/install/lib/libcapstone.a" ] && return
  bash scripts/setup.sh
  bash src/web/capstone_source.sh "$dir"
  emcmake cmake -S "$dir/capstone" -B "$dir/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCAPSTONE_ARCHITECTURE_DEFAULT=OFF -DCAPSTONE_M68K_SUPPORT=ON -DCAPSTONE_BUILD_SHARED=OFF \
    -DCAPSTONE_BUILD_TESTS=OFF -DCAPSTONE_BUILD_CSTOOL=OFF \
    -DCMAKE_INSTALL_PREFIX="$root/$dir/install" >/dev/null
  cmake --build "$dir/build" -j "$jobs"
  cmake --install "$dir/build" >/dev/null
}

# The native command line the tests and the benchmark compare against.
build_find() {
  if [ ! -f build/release/CMakeCache.txt ]; then
    cmake --preset release >/dev/null
  fi
  cmake --build build/release -j "$jobs" --target corvalis-find
}

node_modules() {
  (cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
}

case "$command" in
  build)
    build_page
    ;;
  serve)
    build_page
    port="${PORT:-8000}"
    echo "Corvalis: http://127.0.0.1:$port/ (Ctrl+C ends)"
    exec python3 -m http.server --bind 127.0.0.1 --directory build/web "$port"
    ;;
  test)
    build_page
    cmake --build build/web-engine -j "$jobs" --target cp1251_check
    node build/web-engine/cp1251_check.js
    build_find
    node_modules
    node tests/web/run_tests.mjs
    node tests/web/refs_tests.mjs
    node tests/web/state_tests.mjs
    node tests/web/input_tests.mjs
    node tests/web/reach_tests.mjs
    node tests/web/layout_tests.mjs
    ;;
  bench)
    build_page
    build_find
    node_modules
    node bench/web_speed.mjs "${@:2}"
    ;;
  capstone)
    build_capstone
    ;;
  screenshot)
    build_page
    node_modules
    node tests/web/screenshot.mjs "${@:2}"
    ;;
  *)
    echo "usage: scripts/web.sh [build|serve|test|bench|screenshot|capstone]" >&2
    exit 2
    ;;
esac
