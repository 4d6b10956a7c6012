#!/usr/bin/env bash
# What reading a file through a layout costs: corvalis-find refs on one
# random image of SIZE MiB (default 8) written as raw, SMD, swapped, a pair
# and a TOS program with a relocation every 64 bytes. Prints the best of
# three wall times and the peak memory for each.
#
#   bash bench/layouts.sh [SIZE_MIB]     (after building corvalis-find in build/release)
set -euo pipefail
cd "$(dirname "$0")/.."
size_mib="${1:-8}"
find=build/release/src/app/corvalis-find
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

python3 - "$dir" "$size_mib" <<'PY'
import os, random, struct, sys
folder, mib = sys.argv[1], int(sys.argv[2])
random.seed(15)
image = bytearray(random.getrandbits(8) for _ in range(mib << 20))
def write(name, data):
    with open(os.path.join(folder, name), 'wb') as f:
        f.write(data)
write('image.bin', image)
smd = bytearray(512); smd[8:11] = b'\xaa\xbb\x06'
for b in range(0, len(image), 16384):
    block = image[b:b + 16384]
    smd += block[1::2] + block[0::2]
write('image.smd', smd)
swapped = bytearray(len(image)); swapped[0::2] = image[1::2]; swapped[1::2] = image[0::2]
write('image.swp', swapped)
write('even.bin', image[0::2]); write('odd.bin', image[1::2])
text = bytearray(image)
positions = range(0, len(text) - 4, 64)
for p in positions:
    text[p:p + 4] = struct.pack('>I', p ^ 0x40)
relocs = struct.pack('>I', 0) + bytes([64] * (len(positions) - 1)) + b'\0'
header = b'\x60\x1a' + struct.pack('>IIIIII', len(text), 0, 0, 0, 0, 0) + b'\0\0'
write('image.prg', header + text + relocs)
PY

run() {  # LABEL ARGS...: best wall time of three, peak memory
  local label="$1" best="" peak=0
  shift
  for _ in 1 2 3; do
    /usr/bin/time -f '%e %M' -o "$dir/time" "$find" refs "$@" 1000 >/dev/null 2>&1 || true
    read -r wall rss <"$dir/time"
    if [ -z "$best" ] || awk "BEGIN{exit !($wall < $best)}"; then best="$wall"; fi
    [ "$rss" -gt "$peak" ] && peak="$rss"
  done
  printf '| %-6s | %8s s | %8d MiB |\n' "$label" "$best" $((peak / 1024))
}

echo "refs TARGET 1000 on a ${size_mib} MiB random image"
echo "| layout | wall | peak memory |"
echo "|---|---|---|"
run raw "$dir/image.bin"
run smd "$dir/image.smd"
run swap "$dir/image.swp" --layout swap
run pair "$dir/even.bin" --odd "$dir/odd.bin"
run prg "$dir/image.prg"
