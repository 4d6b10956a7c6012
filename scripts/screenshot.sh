#!/usr/bin/env bash
# Shows the window under Xvfb and writes a screenshot of it, to look at the
# window as a user sees it.
#   scripts/screenshot.sh [OUTPUT.png] [IMAGE [ADDRESS]]
# With IMAGE, the window is shown with that file chosen and the subroutine-call
# search run on ADDRESS (default FF); the file dialog and the message boxes are
# answered by the demo driver, so nothing waits for a user. IMAGE "demo" makes
# a small image with 40 calls to 0x1000 (the picture in docs/window.png:
#   scripts/screenshot.sh docs/window.png demo 1000).
# BUILD_DIR (default build/release) is a configured and built tree.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
output="$(realpath -m "${1:-$root/docs/window.png}")"
image="${2:-}"
address="${3:-FF}"

if [ "$image" = "demo" ]; then
  folder="$(mktemp -d)"
  trap 'rm -rf "$folder"' EXIT
  image="$folder/demo_rom.bin"
  head -c 4352 /dev/zero >"$image"
  # BSR.W at 0x1000 - 2 - 0x40 k, each leading to 0x1000.
  for k in $(seq 40); do
    position=$((0x1000 - 2 - 0x40 * k))
    displacement=$((0x1000 - position - 2))
    printf "\\x61\\x00\\x$(printf %02x $((displacement >> 8)))\\x$(printf %02x $((displacement & 255)))" |
      dd of="$image" bs=1 seek="$position" conv=notrunc status=none
  done
fi
if [ -n "$image" ]; then
  command=("$build/tests/gui/corvalis_window_demo" "$(realpath "$image")" "$address")
else
  command=("$build/src/app/corvalis")
fi
if [ ! -x "${command[0]}" ]; then
  echo "screenshot: ${command[0]} is not built; build $build first" >&2
  exit 1
fi
mkdir -p "$(dirname "$output")"

# The screen is a little larger than the window, which the program centres;
# the picture is cut to the window itself, found by its caption.
xvfb-run --auto-servernum --server-args="-screen 0 640x540x24 -dpi 96" \
  bash -c '
    output="$1"
    shift
    "$@" &
    app=$!
    geometry=""
    for _ in $(seq 50); do
      sleep 0.2
      geometry="$(xwininfo -root -tree 2>/dev/null |
        sed -n "s/.*\"[^\"]* Corvalis\": .* \([0-9]*x[0-9]*+[0-9]*+[0-9]*\) .*/\1/p" | head -n1)"
      [ -n "$geometry" ] && break
    done
    sleep 1
    status=0
    if [ -n "$geometry" ]; then
      import -window root -crop "$geometry" +repage "$output"
    else
      echo "screenshot: the window did not appear" >&2
      status=1
    fi
    kill "$app"
    wait "$app" 2>/dev/null || true
    exit "$status"
  ' screenshot "$output" "${command[@]}"
echo "screenshot: wrote $output"
