#!/usr/bin/env bash
# Prints the latency (in frames) that an LV2 plug-in reports to a real host: jalv runs it against
# a private dummy JACK server at the given rate, and JACK's view of the plug-in's output port is
# read back. Fails when the server, jalv or the plug-in does not come up, or jalv exits badly.
# Usage: lv2_reported_latency.sh PLUGIN_URI [RATE] (LV2_PATH must name the bundle's folder)
# ZARN_HOST_PRELOAD, when set, is preloaded into jalv (the sanitizer runtime of such builds).
set -euo pipefail

uri=$1
rate=${2:-48000}
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "lv2_reported_latency: $*" >&2; cat "$work"/*.log >&2 2>/dev/null || true; exit 1; }

export JACK_DEFAULT_SERVER=zarn-$$-$RANDOM JACK_NO_AUDIO_RESERVATION=1 JACK_NO_START_SERVER=1
jackd --no-realtime -d dummy -r "$rate" -p 1024 > "$work/jackd.log" 2>&1 &
pids+=($!)
# One client that got in shows the server is up (asking again could be turned away while it settles).
# A busy machine may take seconds to start it: at most 30.
started=
for _ in $(seq 300); do
  jack_lsp > /dev/null 2>&1 && { started=1; break; }
  kill -0 "${pids[0]}" 2>/dev/null || break
  sleep 0.1
done
[ -n "$started" ] || fail "the dummy JACK server did not start"

# jalv reads commands from its input and quits at its end: a fifo keeps it running until we're done.
mkfifo "$work/commands"
start_jalv() {
  if [ -n "${ZARN_HOST_PRELOAD:-}" ]; then
    LD_PRELOAD=$ZARN_HOST_PRELOAD ASAN_OPTIONS=detect_leaks=0 jalv -n Zarn "$uri" < "$work/commands" > "$work/jalv.log" 2>&1 &
  else
    jalv -n Zarn "$uri" < "$work/commands" > "$work/jalv.log" 2>&1 &
  fi
  jalv=$!
  pids+=("$jalv")
  exec 3> "$work/commands"
}
# A freshly started server on a loaded machine may still turn the first client away: then jalv exits
# at once, and is started again (a few times at most).
for attempt in 1 2 3; do
  start_jalv
  for _ in $(seq 100); do
    jack_lsp 2>/dev/null | grep -q '^Zarn:output_0$' && break
    kill -0 "$jalv" 2>/dev/null || break
    sleep 0.1
  done
  jack_lsp 2>/dev/null | grep -q '^Zarn:output_0$' && break
  kill -0 "$jalv" 2>/dev/null && break # running but without ports: reported below
  grep -q 'cannot connect to JACK' "$work/jalv.log" || break
  exec 3>&-
  cp "$work/jalv.log" "$work/jalv-attempt-$attempt.log"
done
# Let audio flow in for a moment and change a control, as a user would. The output stays
# unconnected: its playback latency is then the plug-in's own.
for _ in $(seq 20); do jack_connect system:capture_1 Zarn:input_132 2>/dev/null && break; sleep 0.1; done
echo "p0 = 0.7" >&3
# JACK shows the latency once jalv has run the plug-in and read its latency port: wait until it
# reads the same non-zero value three times running.
latency= same=0
for _ in $(seq 300); do
  # A busy server may turn a client away now and then: that's just another poll.
  now=$(jack_lsp -l Zarn:output_0 2>/dev/null | sed -n 's/.*port playback latency = \[ \([0-9]*\) .*/\1/p') || now=
  if [ -n "$now" ] && [ "$now" != 0 ] && [ "$now" = "$latency" ]; then same=$((same + 1)); else same=0; fi
  latency=$now
  [ "$same" -ge 2 ] && break
  kill -0 "$jalv" 2>/dev/null || break
  sleep 0.1
done
exec 3>&-
wait "$jalv" || fail "jalv exited with an error"
[ -n "$latency" ] || fail "JACK shows no latency for the plug-in"
echo "$latency"
