#!/usr/bin/env bash
# Draws the program's icon: a black magnifying glass with its handle to the
# lower right and the publisher's name in capitals inside the lens, on a
# transparent ground. Writes it in the usual hicolor sizes as PNG, and once
# as SVG, under FOLDER/hicolor/SIZE/apps/corvalis.{png,svg}. Needs
# ImageMagick. A blank in NAME splits it into the lens's two lines. The
# output is the same byte for byte at every run.
#   resources/make_icon.sh [NAME] [FOLDER]
set -euo pipefail

name="${1:-Hex field}"
folder="${2:-$(dirname "$0")/icons}"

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

caption="$(printf '%s' "$name" | tr '[:lower:]' '[:upper:]')"
read -r first second <<<"$caption"
second="${second:-}"
width() { echo $((${#1} * 4 - 1)); }

# The letters' cells for one line of text, its top-left cell at ($2, $3),
# as "x y" pairs on a 32 x 32 grid of cells.
line_cells() {
  local text="$1" x="$2" y="$3" i row col ch bits
  for ((i = 0; i < ${#text}; i++)); do
    ch="${text:i:1}"
    bits="${glyph[$ch]:-...............}"
    for ((row = 0; row < 5; row++)); do
      for ((col = 0; col < 3; col++)); do
        if [ "${bits:row*3+col:1}" = "#" ]; then
          echo "$((x + i * 4 + col)) $((y + row))"
        fi
      done
    done
  done
}

# The lens is centred at (13.5, 13.5) on that grid: one line sits on its
# middle, two lines one above and one below it.
centre=14
if [ -z "$second" ]; then
  cells="$(line_cells "$first" $((centre - ($(width "$first") + 1) / 2)) 11)"
else
  cells="$(line_cells "$first" $((centre - ($(width "$first") + 1) / 2)) 8)"
  cells+=$'\n'"$(line_cells "$second" $((centre - ($(width "$second") + 1) / 2)) 14)"
fi

# One size. The glass is drawn at 8 times the size and scaled down for
# smooth edges; the letters are drawn afterwards, as squares of whole pixels,
# to stay crisp. Below 32 pixels there is no room for letters, and between
# the multiples of 32 they keep the cell size of the multiple below.
draw_png() {
  local size="$1" output="$2" big points
  big=$((size * 8))
  points="$(awk -v s="$size" '
    BEGIN { p = int(s / 32); shift = 13.5 * s / 32 - 13.5 * p }
    p > 0 && NF == 2 {
      x = int($1 * p + shift + 0.5); y = int($2 * p + shift + 0.5)
      for (i = 0; i < p; i++) for (j = 0; j < p; j++) printf "point %d,%d ", x + i, y + j
    }' <<<"$cells")"
  mkdir -p "$(dirname "$output")"
  convert -size "${big}x${big}" xc:none \
    -stroke black -strokewidth "$(awk -v s="$size" 'BEGIN { print 40 * s / 32 }')" \
    -draw "line $(awk -v s="$size" 'BEGIN { k = s / 32; printf "%g,%g %g,%g", 180*k, 180*k, 244*k, 244*k }')" \
    -fill none -strokewidth "$(awk -v s="$size" 'BEGIN { print 12 * s / 32 }')" \
    -draw "circle $(awk -v s="$size" 'BEGIN { k = s / 32; printf "%g,%g %g,%g", 108*k, 108*k, 108*k, 14*k }')" \
    -resize "${size}x${size}" \
    -fill black -stroke none ${points:+-draw "$points"} \
    -strip -define png:exclude-chunks=date,time -define png:color-type=6 "$output"
}

for size in 16 22 24 32 48 64 128 256; do
  draw_png "$size" "$folder/hicolor/${size}x${size}/apps/corvalis.png"
done

# The same glass and letters as vectors, on a 256 x 256 canvas: each cell of
# the letters is an 8 x 8 square.
svg="$folder/hicolor/scalable/apps/corvalis.svg"
mkdir -p "$(dirname "$svg")"
{
  echo '<?xml version="1.0" encoding="UTF-8"?>'
  echo '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">'
  echo '  <line x1="180" y1="180" x2="244" y2="244" stroke="#000" stroke-width="40"/>'
  echo '  <circle cx="108" cy="108" r="94" fill="none" stroke="#000" stroke-width="12"/>'
  echo '  <path fill="#000" d="'"$(awk 'NF == 2 { printf "M%d %dh8v8h-8z", $1 * 8, $2 * 8 }' <<<"$cells")"'"/>'
  echo '</svg>'
} >"$svg"
