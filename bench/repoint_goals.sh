#!/usr/bin/env bash
# The repoint goals, measured on real compiled and linked programs with the
# code analysis as the only evidence: SQLite built as for analysis_goals.sh
# (a ROM at 0 with vectors and a "SEGA" header, a plain program at 0x123400
# given its function symbols as --entries). In each, a run of strings, a
# table of pointers and a routine are moved; the IPS and BPS patches are
# applied by an applier of our own (bench/analysis/repoint_check.py), and
# the result is judged against the linker's relocations and objdump. Then
# the wall-clock time of a 64 KiB block in a 4 MiB image. Prints the tables
# the README shows.
#
# Usage: bench/repoint_goals.sh [corvalis-find]
#   WORK=folder keeps the builds (default build/analysis-goals, shared with
#   analysis_goals.sh); VARIANTS="O2 pcrel" chooses the builds;
#   PROGRAMS="rom_O2_0 ..." the programs moved in; RUNS=5 the timed runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
find_bin=$(realpath "${1:-$root/build/release/src/app/corvalis-find}")
work=$(realpath -m "${WORK:-$root/build/analysis-goals}")
read -r -a variants <<< "${VARIANTS:-O2 pcrel}"
bash "$here/analysis/build_programs.sh" "$work" "${variants[@]}"

programs=${PROGRAMS:-}
if [ -z "$programs" ]; then
  for variant in "${variants[@]}"; do
    programs+=" rom_${variant}_0 prog_${variant}_123400"
  done
fi
read -r -a programs <<< "$programs"
python3 "$here/analysis/repoint_check.py" "$find_bin" "$work" "${programs[@]}"

# Speed: whole runs, wall clock, the median of RUNS. The 4 MiB images: the
# -O2 ROM repeated (so every copy holds pointers into the block) and random
# bytes; the block is 64 KiB of the ROM's .rodata, moved past the end.
cd "$work"
rom=rom_${variants[0]}_0
python3 - "$rom" <<'EOF'
import os, random, sys
rom = open(sys.argv[1] + ".bin", "rb").read()
size = 4 << 20
open("tiled4.bin", "wb").write((rom * (size // len(rom) + 1))[:size])
random.seed(1)
open("random4.bin", "wb").write(random.randbytes(size))
EOF
rodata=$(m68k-linux-gnu-readelf -SW "$rom.elf" |
  awk '{ sub(/^ *\[ *[0-9]+\] */, "") } $1 == ".rodata" { print $3 }')
first=$(printf '%X' $(( (0x$rodata + 0xFF) & ~0xFF )))
last=$(printf '%X' $(( 0x$first + 0xFFFF )))
runs=${RUNS:-5}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo
echo "Load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| image | block | options | wall s (median of $runs) | wall s (min–max) | user+sys s (median) | peak MiB | plan lines |"
echo "|---|---|---|---:|---:|---:|---:|---:|"
for case in "tiled4.bin|--skip-unsure --force" "random4.bin|--code --where code,table,data,inside --force"; do
  image=${case%%|*}
  read -r -a opts <<< "${case#*|}"
  : > times.txt
  for _ in $(seq "$runs"); do
    /usr/bin/time -f '%e %U %S %M' -a -o times.txt \
      "$find_bin" repoint "$image" "$first-$last" 400000 "${opts[@]}" --patch speed.ips \
      > plan.txt 2> /dev/null || true
  done
  wall=$(awk '{ print $1 }' times.txt | median)
  range=$(awk '{ print $1 }' times.txt | sort -n | awk 'NR == 1 { a = $1 } { b = $1 } END { print a "–" b }')
  cpu=$(awk '{ print $2 + $3 }' times.txt | median)
  peak=$(awk '{ print int($4 / 1024) }' times.txt | median)
  echo "| $image | $first-$last to 400000 | ${opts[*]} | $wall | $range | $cpu | $peak | $(( $(wc -l < plan.txt) - 1 )) |"
done
echo
echo "Load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
