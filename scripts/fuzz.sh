#!/usr/bin/env bash
# Builds the search fuzzer and one fuzzer per layout reader (the fuzz preset:
# clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer) and runs
# them, one after another, within a bounded total time from their seed
# corpora. Exits non-zero when one finds an input on which the product's
# searches and the literal ones differ, a layout breaks its promises, or
# anything crashes.
#
#   bash scripts/fuzz.sh [SECONDS]        default 60
#
# New inputs go to build/fuzz/corpus/NAME, a failing input to
# build/fuzz/artifacts; the seeds in tests/fuzz/corpus and
# tests/fuzz/layout_corpus are only read.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-${FUZZ_SECONDS:-60}}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: $0 [SECONDS]" >&2
  exit 2
fi

cmake --preset fuzz
cmake --build --preset fuzz -j 2

artifacts=build/fuzz/artifacts
mkdir -p "$artifacts"

# fuzz NAME SECONDS MAX_LEN SEEDS: one fuzzer from its seeds, its new inputs
# kept in build/fuzz/corpus/NAME.
fuzz() {
  local work="build/fuzz/corpus/$1"
  mkdir -p "$work"
  # -timeout: one input runs in milliseconds, so a second of silence is a hang.
  "build/fuzz/tests/fuzz/corvalis_$1_fuzzer" \
    -max_total_time="$2" \
    -timeout=10 \
    -rss_limit_mb=2048 \
    -max_len="$3" \
    -print_final_stats=1 \
    -artifact_prefix="$artifacts/$1-" \
    "$work" "$4"
}

# Half the time to the searches, the other half shared by the five layout
# readers (SMD needs room for a header and a whole 16 KiB block).
layouts=(smd swap pair prg hunk)
each=$(((seconds - seconds / 2) / ${#layouts[@]}))
[ "$each" -ge 1 ] || each=1
fuzz search $((seconds / 2 > 0 ? seconds / 2 : 1)) 4200 tests/fuzz/corpus
for layout in "${layouts[@]}"; do
  max_len=4200
  [ "$layout" = smd ] && max_len=40000
  fuzz "$layout" "$each" "$max_len" "tests/fuzz/layout_corpus/$layout"
done
