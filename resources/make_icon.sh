#!/usr/bin/env bash
# Draws the program's 32 x 32 icon: a black magnifying glass with its handle
# to the lower right and the publisher's name in capitals inside the lens, on
# a transparent ground. Needs ImageMagick. A blank in NAME splits it into the
# lens's two lines.
#   resources/make_icon.sh [NAME] [OUTPUT]
set -euo pipefail

name="${1:-Hex field}"
output="${2:-$(dirname "$0")/corvalis.png}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# No font stays readable at 5 pixels, so the letters are drawn from a 3 x 5
# pixel alphabet.
declare -A glyph=(
  [A]=".#.#.#####.##.#" [B]="##.#.###.#.###." [C]=".###..#..#...##" [D]="##.#.##.##.###."
  [E]="####..##.#..###" [F]="####..##.#..#.." [G]=".###..#.##.#.##" [H]="#.##.#####.##.#"
  [I]="###.#..#..#.###" [J]="..#..#..##.#.#." [K]="#.##.###.#.##.#" [L]="#..#..#..#..###"
  [M]="#.########.##.#" [N]="##.#.##.##.##.#" [O]=".#.#.##.##.#.#." [P]="##.#.###.#..#.."
  [Q]=".#.#.##.###..##" [R]="##.#.###.#.##.#" [S]=".###...#...###." [T]="###.#..#..#..#."
  [U]="#.##.##.##.####" [V]="#.##.##.##.#.#." [W]="#.##.########.#" [X]="#.##.#.#.#.##.#"
  [Y]="#.##.#.#..#..#." [Z]="###..#.#.#..###" [0]="####.##.##.####" [1]=".#.##..#..#.###"
  [2]="##...#.#.#..###" [3]="##...#.#...###." [4]="#.##.####..#..#" [5]="####..##...###."
  [6]=".###..####.####" [7]="###..#.#..#..#." [8]="####.#####.####" [9]="####.####..###."
)

# Draw commands for one line of text, its top-left corner at ($2, $3).
line_points() {
  local text="$1" x="$2" y="$3" i row col ch bits
  for ((i = 0; i < ${#text}; i++)); do
    ch="${text:i:1}"
    bits="${glyph[$ch]:-...............}"
    for ((row = 0; row < 5; row++)); do
      for ((col = 0; col < 3; col++)); do
        if [ "${bits:row*3+col:1}" = "#" ]; then
          printf 'point %d,%d ' $((x + i * 4 + col)) $((y + row))
        fi
      done
    done
  done
}

caption="$(printf '%s' "$name" | tr '[:lower:]' '[:upper:]')"
read -r first second <<<"$caption"
second="${second:-}"
width() { echo $((${#1} * 4 - 1)); }

# The lens is centred at (13.5, 13.5): one line sits on its middle, two lines
# one above and one below it.
centre=14
if [ -z "$second" ]; then
  points="$(line_points "$first" $((centre - ($(width "$first") + 1) / 2)) 11)"
else
  points="$(line_points "$first" $((centre - ($(width "$first") + 1) / 2)) 8)"
  points+="$(line_points "$second" $((centre - ($(width "$second") + 1) / 2)) 14)"
fi

# The glass is drawn at 8 times the size and scaled down for smooth edges;
# the letters are drawn afterwards, pixel by pixel, to stay crisp.
convert -size 256x256 xc:none \
  -stroke black -strokewidth 40 -draw "line 180,180 244,244" \
  -fill none -strokewidth 12 -draw "circle 108,108 108,14" \
  -resize 32x32 \
  -fill black -stroke none -draw "$points" \
  -strip -define png:exclude-chunks=date,time -define png:color-type=6 "$output"
