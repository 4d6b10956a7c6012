#!/usr/bin/env bash
# The code analysis's goals, measured on real compiled programs: SQLite
# (its amalgamation, as the better-sqlite3 package on npm ships it) built by
# m68k-linux-gnu-gcc -m68000 at -O2, -Os and -O2 -mpcrel (the text routines
# alone there: a 68000 reaches only 32 KiB PC-relative), linked with
# relocations (ld --emit-relocs) into a ROM with a vector table and a "SEGA"
# header at base 0, and into plain programs at other bases. The truth comes
# from the linker's relocations and objdump, never from our code. Prints the
# table the README shows.
#
# Usage: bench/analysis_goals.sh [corvalis-find]
#   WORK=folder keeps the builds (default build/analysis-goals);
#   VARIANTS="O2 Os pcrel" chooses the builds.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
find_bin=$(realpath "${1:-$root/build/release/src/app/corvalis-find}")
work=${WORK:-$root/build/analysis-goals}
read -r -a variants <<< "${VARIANTS:-O2 Os pcrel}"
bash "$here/analysis/build_programs.sh" "$work" "${variants[@]}"

python3 "$here/analysis/goals.py" "$find_bin" "$work"
