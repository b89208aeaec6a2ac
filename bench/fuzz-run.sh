#!/usr/bin/env bash
# fuzz-run.sh NAME MAX_LEN [libFuzzer flags...]: builds the fuzz target fuzz_NAME (dashes as underscores) with clang
# (libFuzzer, address and undefined-behaviour sanitizers) into build-fuzz/ and runs it for 60 seconds
# (VL4_FUZZ_SECONDS) on its corpus and the seeds in bench/fuzz-NAME/seeds. The last line is the result.
set -euo pipefail
name=$1 maxlen=$2
shift 2
target=fuzz_${name//-/_}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$here"
seconds=${VL4_FUZZ_SECONDS:-60}
build=build-fuzz
if ! command -v clang++ >/dev/null; then
  echo "fuzz-$name: clang++ is missing (packages clang, libclang-rt-14-dev)"
  exit 1
fi
san="-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVL4_FUZZ=ON -DVL4_TESTS=OFF -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j4 --target "$target" >/dev/null
corpus="$build/fuzz-$name-corpus"
mkdir -p "$corpus"
dirs=("$corpus")
[ -d "bench/fuzz-$name/seeds" ] && dirs+=("bench/fuzz-$name/seeds")
log="$build/fuzz-$name.log"
if "$build/bin/$target" -artifact_prefix="$build/" -max_total_time="$seconds" -max_len="$maxlen" "$@" \
     -print_final_stats=1 "${dirs[@]}" >"$log" 2>&1; then
  runs=$(awk '/stat::number_of_executed_units/ {print $2}' "$log")
  echo "fuzz-$name: no crash in ${seconds} s, ${runs:-?} inputs"
else
  tail -n 40 "$log"
  echo "fuzz-$name: CRASH, see $log"
  exit 1
fi
