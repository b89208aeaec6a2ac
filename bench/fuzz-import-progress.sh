#!/usr/bin/env bash
# Builds the fuzz target of the converter's progress lines with clang (libFuzzer, address and
# undefined-behaviour sanitizers) into build-fuzz/ and runs it for 60 seconds
# (VL4_FUZZ_SECONDS). The last line is the result.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
seconds=${VL4_FUZZ_SECONDS:-60}
build=build-fuzz
if ! command -v clang++ >/dev/null; then
  echo "fuzz-import-progress: clang++ is missing (packages clang, libclang-rt-14-dev)"
  exit 1
fi
san="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVL4_FUZZ=ON -DVL4_TESTS=OFF -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j4 --target fuzz_import_progress >/dev/null
corpus="$build/fuzz-import-progress-corpus"
mkdir -p "$corpus"
log="$build/fuzz-import-progress.log"
if "$build/bin/fuzz_import_progress" -artifact_prefix="$build/" -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
     "$corpus" bench/fuzz-import-progress/seeds >"$log" 2>&1; then
  runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
  echo "fuzz-import-progress: no crash in ${seconds} s, ${runs:-?} inputs"
else
  tail -n 40 "$log"
  echo "fuzz-import-progress: CRASH, see $log"
  exit 1
fi
