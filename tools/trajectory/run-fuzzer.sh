#!/usr/bin/env bash
# Fuzzes the trajectory reader for SECONDS (default 60), starting from the test fixtures.
# The corpus it grows is kept in build/fuzz/corpus for the next run; crashes land in
# build/fuzz/ as crash-* files, which reproduce with: build/fuzz/.../fuzz_trajectory FILE
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
fuzzer=build/fuzz/tools/trajectory/fuzz_trajectory
mkdir -p build/fuzz/corpus
cp tests/data/*.txt build/fuzz/corpus/
cd build/fuzz
"$root/$fuzzer" -max_total_time="$seconds" -print_final_stats=1 corpus
