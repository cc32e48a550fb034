#!/usr/bin/env bash
# Settings a real LV2 host gives the stereo plug-in before it runs it (lv2file -p writes them into
# the control ports) are heard from the first sample. With steady noise at -20 dBFS:
#   - the first 0.2 s differ from the output at the default settings;
#   - from 0.1 s to 1 s every 100 ms window, taken back from the wet path's fade-in (linear over
#     1/3 s from the first sample), lies within 1 dB of the steady level (1.5 .. 2.5 s): no dip
#     when the analysis would be rebuilt late, and no stretch that sounds like other settings.
# Cases: Selectivity 5, and Vintage with the analysis range 1 .. 2.5 kHz.
# Usage: lv2file_recall.sh BUILD_DIR. For sanitizer builds ZARN_HOST_PRELOAD names the sanitizer
# runtime the host needs to load the library.
set -euo pipefail

build=$(cd "$1" && pwd)
export LV2_PATH=$build/lv2
root=$(cd "$(dirname "$0")/../.." && pwd)
source "$root/tests/hosts/host_tools.sh"
uri=$(plugin_uri stereo)

# Uniform noise of RMS 0.1 (peak 0.1 sqrt(3)), stereo, 48 kHz, 2.5 s.
sox -R -n -r 48000 -c 2 -b 32 -e floating-point "$work/noise.wav" synth 2.5 whitenoise vol 0.17320508

render() { # output [lv2file options...]
  local output=$1
  shift
  host lv2file "$@" -i "$work/noise.wav" -o "$output" "$uri" > "$work/lv2file.log" 2>&1 ||
    { cat "$work/lv2file.log"; fail "lv2file $*"; }
}
level() { # file from seconds: RMS of the left channel in dBFS
  sox "$1" -n remix 1 trim "$2" "$3" stats 2>&1 | awk '/^RMS lev dB/ {print $4}'
}
largest_difference() { # a b seconds: largest sample difference over the first seconds
  sox -m -v 1 "$1" -v -1 "$2" -n trim 0 "$3" stats 2>&1 | awk '/^Max level/ {print $3}'
}

render "$work/default.wav"
check() { # name [lv2file options...]
  local name=$1
  shift
  render "$work/case.wav" "$@"
  local difference steady
  difference=$(largest_difference "$work/case.wav" "$work/default.wav" 0.2)
  awk -v d="$difference" 'BEGIN {exit !(d > 0)}' || fail "$name: the first 0.2 s are the default output"
  steady=$(level "$work/case.wav" 1.5 1.0)
  local from windows=""
  for from in 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9; do
    windows+="$from $(level "$work/case.wav" "$from" 0.1) "
  done
  # The fade-in's mean square over [a, b] (ramp 3t up to 1/3 s, then 1), in dB.
  awk -v steady="$steady" -v name="$name" -v list="$windows" 'BEGIN {
    n = split(list, w, " "); T = 1 / 3; worst = 0; report = ""
    for (i = 1; i < n; i += 2) {
      a = w[i]; b = a + 0.1
      if (b <= T) m = 3 * (b * b + a * b + a * a)
      else if (a >= T) m = 1
      else m = (3 * (T * T * T - a * a * a) + (b - T)) / (b - a)
      off = w[i + 1] - 10 * log(m) / log(10) - steady
      report = report sprintf(" %s:%+.2f", a, off)
      if (off > worst || -off > worst) worst = (off > 0 ? off : -off)
    }
    printf "%s: steady %.2f dBFS; windows against it (dB):%s\n", name, steady, report
    exit !(worst <= 1.0)
  }' || fail "$name: a window lies more than 1 dB from the steady level"
}

check "Selectivity 5" -p p3:1
check "Vintage 1 .. 2.5 kHz" -p p127:1 -p p128:1 -p p129:0
echo "lv2file: the settings were heard from the first sample"
