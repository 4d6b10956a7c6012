#!/usr/bin/env bash
# Builds the search fuzzer (the fuzz preset: clang, libFuzzer, AddressSanitizer
# and UndefinedBehaviorSanitizer) and runs it for a bounded time from the seed
# corpus. Exits non-zero when it finds an input on which the product's
# searches and the literal ones differ, or one that crashes.
#
#   bash scripts/fuzz.sh [SECONDS]        default 60
#
# New inputs it finds go to build/fuzz/corpus, a failing input to
# build/fuzz/artifacts; the seeds in tests/fuzz/corpus are only read.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-${FUZZ_SECONDS:-60}}"
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: $0 [SECONDS]" >&2
  exit 2
fi

cmake --preset fuzz
cmake --build --preset fuzz -j 2

work=build/fuzz/corpus
artifacts=build/fuzz/artifacts
mkdir -p "$work" "$artifacts"

# -timeout: one input runs in milliseconds, so a second of silence is a hang.
exec build/fuzz/tests/fuzz/corvalis_search_fuzzer \
  -max_total_time="$seconds" \
  -timeout=10 \
  -rss_limit_mb=2048 \
  -max_len=4200 \
  -print_final_stats=1 \
  -artifact_prefix="$artifacts/" \
  "$work" tests/fuzz/corpus
