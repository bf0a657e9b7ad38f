#!/usr/bin/env bash
# Whole-process speed of `sonvera-cli analyze` against `ffmpeg -af ebur128` on
# the same 10-minute 48 kHz mono 24-bit recording, both on one core, in the
# same run, alternating, several times; prints each run's wall-clock and CPU
# time (user + sys) and the ratios of the medians.
#   bench/compare-ffmpeg.sh [path/to/sonvera-cli] [repetitions] [core]
# The machine may be shared: only ratios measured in the same run mean much,
# and CPU time is steadier than wall-clock time there.
set -euo pipefail
cd "$(dirname "$0")/.."
cli=${1:-build/release/app/sonvera-cli}
reps=${2:-9}
core=${3:-0}
for tool in ffmpeg sox taskset bc; do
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
# "wall cpu" of one run in seconds (bash's time: real, user + sys).
measure() {
  local TIMEFORMAT='%R %U %S' t
  t=$( { time taskset -c "$core" "$@" >/dev/null 2>&1; } 2>&1 )
  read -r real user sys <<<"$t"
  echo "$real $(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f", u + s }')"
}
ours_wall=() ours_cpu=() theirs_wall=() theirs_cpu=()
for i in $(seq "$reps"); do
  read -r w c < <(measure "$cli" analyze --json --start '2026-01-01 00:00:00' "$wav")
  ours_wall+=("$w") ours_cpu+=("$c")
  read -r w c < <(measure ffmpeg -nostdin -threads 1 -i "$wav" -af ebur128 -f null -)
  theirs_wall+=("$w") theirs_cpu+=("$c")
  echo "run $i: sonvera-cli ${ours_wall[-1]} s (CPU ${ours_cpu[-1]} s)," \
       "ffmpeg ${theirs_wall[-1]} s (CPU ${theirs_cpu[-1]} s)"
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
ow=$(median "${ours_wall[@]}") oc=$(median "${ours_cpu[@]}")
tw=$(median "${theirs_wall[@]}") tc=$(median "${theirs_cpu[@]}")
echo "median wall: sonvera-cli $ow s, ffmpeg $tw s, ffmpeg / sonvera-cli = $(echo "scale=2; $tw / $ow" | bc)"
echo "median CPU:  sonvera-cli $oc s, ffmpeg $tc s, ffmpeg / sonvera-cli = $(echo "scale=2; $tc / $oc" | bc)"
