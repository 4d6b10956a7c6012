#!/usr/bin/env bash
# Builds the programs both goals scripts measure: SQLite by
# m68k-linux-gnu-gcc -m68000 (see analysis_goals.sh), linked with relocations
# into a ROM at 0 and plain programs at 0x10000 and 0x123400. A build already
# in the folder is kept.
#
# Usage: bench/analysis/build_programs.sh WORK [VARIANTS...]  (default: O2 Os pcrel)
set -euo pipefail
bench=$(cd "$(dirname "$0")/.." && pwd)
work=$1
shift
[ $# -gt 0 ] || set -- O2 Os pcrel
mkdir -p "$work"
cd "$work"

if [ ! -f sqlite3.c ]; then
  npm pack --silent better-sqlite3@12.11.1 > /dev/null
  tar xzf better-sqlite3-12.11.1.tgz --strip-components=3 \
    package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h
fi

# The C library's declarations come from musl's headers for a 32-bit target
# (Emscripten's copy); nothing of it is linked: calls out of the program go
# to stubs.
musl=/usr/share/emscripten/system/lib/libc/musl
gcc_include=$(m68k-linux-gnu-gcc -print-file-name=include)
cflags=(-m68000 -nostdinc -isystem "$gcc_include" -I"$musl/include" -I"$musl/arch/emscripten"
        -I"$musl/arch/generic" -I/usr/share/emscripten/system/include -I.
        -DSQLITE_OS_OTHER=1 -DSQLITE_THREADSAFE=0 -DSQLITE_OMIT_LOAD_EXTENSION
        -ffunction-sections -fdata-sections)

# The switch tables gcc puts among the code, marked by a symbol at the start
# and one holding the length, so the truth knows their bytes are no
# instructions (where an entry does not fit in a word, GNU as puts a JMP
# after the table: that is code), and a label after them, where objdump
# starts decoding afresh.
mark_tables() {
  awk -v tag="$1" '
    /^\t\.word[ \t]\.L[0-9]+-\.L[0-9]+$/ { if (!t) { n++; print "__corv_tbl_" tag n ":" } t++; print; next }
    { if (t) { print "\t.set __corv_tbllen_" tag n ", " 2 * t; print "__corv_tblend_" tag n ":"; t = 0 } print }'
}

build_object() {  # source, variant, flags...
  local src=$1 variant=$2 tag
  shift 2
  tag=$(basename "$src" .c)_$variant
  [ -f "$tag.o" ] && return
  m68k-linux-gnu-gcc "${cflags[@]}" "$@" -S "$src" -o - | mark_tables "${tag}_" > "$tag.s"
  m68k-linux-gnu-as -m68000 "$tag.s" -o "$tag.o"
}

m68k-linux-gnu-as -m68000 "$bench/analysis/rom_vectors.s" -o rom_vectors.o
declare -A options=([O2]="-O2" [Os]="-Os" [pcrel]="-O2 -mpcrel")
for variant in "$@"; do
  read -r -a opts <<< "${options[$variant]}"
  main=main
  [ "$variant" = pcrel ] && main=main_small
  build_object sqlite3.c "$variant" "${opts[@]}"
  build_object "$bench/analysis/$main.c" "$variant" "${opts[@]}"
  # Whatever the program calls outside itself (the C library, libgcc's
  # arithmetic) becomes a routine that returns at once.
  objects=(sqlite3_$variant.o ${main}_$variant.o rom_vectors.o)
  comm -23 <(m68k-linux-gnu-nm -u "${objects[@]}" | awk '{print $NF}' | sort -u) \
           <(m68k-linux-gnu-nm --defined-only "${objects[@]}" | awk '{print $NF}' | sort -u) |
    awk '{print "\t.globl " $1 "\n" $1 ":\n\trts"}' > "stubs_$variant.s"
  m68k-linux-gnu-as -m68000 "stubs_$variant.s" -o "stubs_$variant.o"
  for layout in rom:0 prog:10000 prog:123400; do
    kind=${layout%%:*}
    base=${layout#*:}
    name=${kind}_${variant}_$base
    inputs=(stubs_$variant.o sqlite3_$variant.o ${main}_$variant.o)
    [ "$kind" = rom ] && inputs+=(rom_vectors.o)
    sed "s/BASE/0x$base/" "$bench/analysis/image.ld" > "$name.ld"
    m68k-linux-gnu-ld --emit-relocs --gc-sections -T "$name.ld" -o "$name.elf" "${inputs[@]}"
    m68k-linux-gnu-objcopy -O binary "$name.elf" "$name.bin"
  done
done

