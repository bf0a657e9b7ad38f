#!/usr/bin/env bash
# CPU cost of capture at 48 kHz per driver, on the release build:
#   bench/driver-cpu.sh [seconds [driver...]]
#     seconds: default 60 (the window measured is seconds - 10)
#     drivers: any of pulse alsa jack (default all three)
# For each driver (the demo input, then pulse, alsa, jack) it runs
#   sonvera-cli measure --driver X --seconds N
# against private servers that it starts itself (a PulseAudio daemon with a
# null sink and a two-channel capture endpoint fed by it, ALSA's `pulse` PCM on it, a JACK
# server on its dummy backend with 256-frame periods), and reads every
# thread's CPU time from /proc/<pid>/task/*/schedstat at 5 s and again 5 s
# before the end. It prints, in % of one core over that window:
#   driver  the driver's own threads (named sv-*: the capture thread, the
#           sound server's main loop for pulse, JACK's process thread and the
#           notice thread; alsa's pulse PCM has a thread of its own, threaded-ml,
#           which a hardware device does not)
#   process the whole command (engine, files, driver)
#   over-engine  process minus the demo run's process without its generator
#                thread (sv-demo): what the driver adds to the engine alone
# Needs the release build (scripts/build release), pulseaudio, pactl and
# pacat, jackd and jack_lsp, and the alsa-plugins pulse PCM.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift $(($# > 0 ? 1 : 0))
wanted=${*:-pulse alsa jack}
cli=${SONVERA_CLI:-build/release/app/sonvera-cli}
[ -x "$cli" ] || { echo "no $cli: run scripts/build release first" >&2; exit 2; }
[ "$seconds" -ge 20 ] || { echo "at least 20 seconds" >&2; exit 2; }

work=$(mktemp -d /tmp/sonvera-cpu.XXXXXX)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# --- a private PulseAudio daemon
mkdir -p "$work"/{rt,state,home,config,data}
cat > "$work/server.pa" <<EOF
load-module module-native-protocol-unix socket=$work/native auth-anonymous=1
load-module module-null-sink sink_name=meas_sink format=float32le rate=48000 channels=2
load-module module-remap-source source_name=meas_in master=meas_sink.monitor
set-default-sink meas_sink
set-default-source meas_in
EOF
env -i PATH="$PATH" HOME="$work/home" XDG_RUNTIME_DIR="$work/rt" XDG_CONFIG_HOME="$work/config" \
  PULSE_RUNTIME_PATH="$work/rt" PULSE_STATE_PATH="$work/state" DBUS_SESSION_BUS_ADDRESS=disabled: \
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=false \
  -F "$work/server.pa" > "$work/pulse.log" 2>&1 &
pids+=($!)
export PULSE_SERVER="unix:$work/native"
for _ in $(seq 100); do pactl info > /dev/null 2>&1 && break; sleep 0.1; done
pactl info > /dev/null || { cat "$work/pulse.log" >&2; exit 1; }
# A stream of silence into the sink keeps it running, as a live device
# runs; its latency (80 ms) is longer than the capture fragments asked for,
# so that those decide how often capture wakes, as with a hardware source.
pacat --playback --raw --format=float32le --channels=2 --rate=48000 --latency-msec=80 \
  -d meas_sink /dev/zero &
pids+=($!)

# --- ALSA's pulse PCM on it
cat > "$work/asound.conf" <<EOF
</usr/share/alsa/alsa.conf>
pcm.sonvera_bench { type pulse device meas_in }
EOF
export ALSA_CONFIG_PATH="$work/asound.conf"

# --- a private JACK server
export JACK_DEFAULT_SERVER="sonvera-cpu-$$"
(cd "$work/home" && HOME="$work/home" exec jackd --no-realtime -n "$JACK_DEFAULT_SERVER" \
  -d dummy -r 48000 -p 256 -C 2 -P 2) > "$work/jack.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do jack_lsp > /dev/null 2>&1 && break; sleep 0.1; done
jack_lsp > /dev/null 2>&1 || { cat "$work/jack.log" >&2; exit 1; }

# CPU nanoseconds of every thread of a process: "tid comm ns" lines.
snapshot() {
  local pid=$1 t
  for t in /proc/"$pid"/task/*; do
    [ -r "$t/schedstat" ] || continue
    printf '%s %s %s\n' "${t##*/}" "$(tr ' ' '_' < "$t/comm")" "$(cut -d' ' -f1 "$t/schedstat")"
  done
}

# Runs one measurement; prints "driver-ns process-ns demo-ns window-ns".
measure() {
  local driver=$1; shift
  XDG_DATA_HOME="$work/data" "$cli" measure --driver "$driver" "$@" --seconds "$seconds" \
    --out "$work/$driver.svm" --replace > /dev/null 2> "$work/$driver.log" &
  local pid=$!
  sleep 5
  local t0 a b
  t0=$(date +%s%N)
  a=$(snapshot "$pid")
  sleep $((seconds - 10))
  b=$(snapshot "$pid")
  local t1
  t1=$(date +%s%N)
  wait "$pid" || { cat "$work/$driver.log" >&2; exit 1; }
  # Threads present in both snapshots; a thread new in b counts from 0.
  awk -v win=$((t1 - t0)) -v who="$driver" 'NR == FNR { start[$1] = $3; next }
       { d = $3 - ($1 in start ? start[$1] : 0); all += d; byName[$2] += d
         if ($2 ~ /^sv-/ && $2 != "sv-demo" && ($2 != "sv-pulse" || who == "pulse")) drv += d
         if ($2 == "sv-demo") demo += d }
       END { for (n in byName) if (byName[n] > 0)
               printf "  %-6s %-16s %8.3f %%\n", who, n, 100 * byName[n] / win > "/dev/stderr"
             printf "%.0f %.0f %.0f %.0f\n", drv, all, demo, win }' <(echo "$a") <(echo "$b")
}

pct() { awk -v n="$1" -v w="$2" 'BEGIN { printf "%.3f", 100 * n / w }'; }

read -r _ demoAll demoGen win < <(measure demo)
engine=$((demoAll - demoGen))
printf '%-6s %10s %10s %12s\n' driver "driver%" "process%" "over-engine%"
printf '%-6s %10s %10s %12s\n' engine - "$(pct "$engine" "$win")" -
# The device drivers measure with a calibration given (none is stored here).
for spec in "pulse --device meas_in" "alsa --device sonvera_bench" "jack --channel 1"; do
  set -- $spec
  [[ " $wanted " == *" $1 "* ]] || continue
  read -r drv all _ win < <(measure "$@" --calibration 100)
  printf '%-6s %10s %10s %12s\n' "$1" "$(pct "$drv" "$win")" "$(pct "$all" "$win")" \
    "$(pct $((all - engine)) "$win")"
done
