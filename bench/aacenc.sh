#!/usr/bin/env bash
# Side by side: vl4-aacenc against ffmpeg's own use of the same aac encoder, on
# 5 minutes of generated stereo sound piped in as WAV, at the 129 kbps row.
# Prints the time ratio (vl4-aacenc / ffmpeg; below 1.0 is faster) as the last line.
# Usage: bench/aacenc.sh [build folder]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${1:-$here/build}/bin
enc=$bin/vl4-aacenc
[ -x "$enc" ] || { echo "aacenc.sh: $enc is missing; run scripts/setup" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

ffmpeg -v error -nostdin -f lavfi -i "sine=frequency=440:duration=300:sample_rate=44100" \
  -f lavfi -i "anoisesrc=duration=300:sample_rate=44100:amplitude=0.1" \
  -filter_complex "[0][1]amix=inputs=2,aformat=channel_layouts=stereo" -c:a pcm_s16le "$work/in.wav"

best() {  # command... -> best wall time of three runs, in seconds
  local best=""
  for _ in 1 2 3; do
    local start end t
    start=$(date +%s.%N)
    "$@"
    end=$(date +%s.%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}
ours() { "$enc" -q 100 -c 16000 --mpeg-vers 4 -o "$work/ours.m4a" - < "$work/in.wav"; }
theirs() { ffmpeg -v error -nostdin -y -f wav -i - -c:a aac -b:a 129k -cutoff 16000 "$work/theirs.m4a" < "$work/in.wav"; }

t_ours=$(best ours)
t_theirs=$(best theirs)
printf 'vl4-aacenc: %.3f s   ffmpeg aac: %.3f s   (300 s of stereo sound)\n' "$t_ours" "$t_theirs"
printf 'sizes: %s bytes (ours)  %s bytes (ffmpeg)\n' "$(stat -c %s "$work/ours.m4a")" "$(stat -c %s "$work/theirs.m4a")"
awk -v a="$t_ours" -v b="$t_theirs" 'BEGIN { printf "%.3f\n", a / b }'
