#!/usr/bin/env bash
# Whole-process speed of `sonvera-cli analyze` against `ffmpeg -af ebur128` on
# the same 10-minute 48 kHz mono recording, both on one core, in the same run,
# alternating, several times; prints each time and the ratio of the medians.
#   bench/compare-ffmpeg.sh [path/to/sonvera-cli] [repetitions]
# The machine may be shared: only ratios measured in the same run mean much.
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${1:-build/release/app/sonvera-cli}
reps=${2:-5}
for tool in ffmpeg sox taskset; do
  if ! command -v "$tool" >/dev/null; then
    echo "error: $tool is needed (Debian: apt-get install ${tool/taskset/util-linux})" >&2
    exit 2
  fi
done
[ -x "$cli" ] || { echo "error: no $cli (scripts/build release)" >&2; exit 2; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
wav=$tmp/pink-10min.wav
sox -D -n -r 48000 -c 1 -b 24 "$wav" synth 600 pinknoise vol 0.3
secs() { local s e; s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N); echo "$e - $s" | bc; }
ours=() theirs=()
for i in $(seq "$reps"); do
  ours+=("$(secs taskset -c 0 "$cli" analyze --json --start '2026-01-01 00:00:00' "$wav")")
  theirs+=("$(secs taskset -c 0 ffmpeg -nostdin -threads 1 -i "$wav" -af ebur128 -f null -)")
  echo "run $i: sonvera-cli ${ours[-1]} s, ffmpeg ${theirs[-1]} s"
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
mo=$(median "${ours[@]}") mt=$(median "${theirs[@]}")
echo "median: sonvera-cli $mo s, ffmpeg $mt s, ffmpeg / sonvera-cli = $(echo "scale=2; $mt / $mo" | bc)"
