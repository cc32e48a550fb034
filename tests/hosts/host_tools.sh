# Shared by the host check scripts (sourced): a scratch folder removed on exit, failure reporting
# and running a host program with the sanitizer runtime when the library needs one
# (ZARN_HOST_PRELOAD, set for sanitizer builds).
work=$(mktemp -d)
# A check ends either through fail, which says why, or by a command that failed under set -e: then
# the exit says which one, so that no check ends without a word.
said_why=""
on_exit() {
  local status=$? command=$BASH_COMMAND
  rm -rf "$work"
  [ "$status" = 0 ] || [ -n "$said_why" ] || echo "FAIL: the check ended with status $status at: $command" >&2
}
trap on_exit EXIT

fail() { said_why=yes; echo "FAIL: $*" >&2; exit 1; }
# The last lines of each log (a log that is missing is said so, and ends nothing).
show_logs() { tail -n 30 -- "$@" || true; }
# True when a line of standard input matches the extended regular expression. Reads all of it:
# a reader that stops at the first match (grep -q) can end the writer by SIGPIPE, which fails the
# pipeline under pipefail even though the line was there.
has_line() { awk -v pattern="$1" '$0 ~ pattern {found = 1} END {exit !found}'; }
# Ends a child process: asked first, then killed after 10 s (a host in a modal dialog may not take
# SIGTERM). No pid, nothing to end.
stop_process() { # pid
  [ -n "$1" ] || return 0
  kill "$1" 2>/dev/null || true
  for _ in $(seq 100); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
host() {
  if [ -n "${ZARN_HOST_PRELOAD:-}" ]; then
    LD_PRELOAD=$ZARN_HOST_PRELOAD ASAN_OPTIONS=detect_leaks=0 "$@"
  else
    "$@"
  fi
}

# The URI of the plug-in in $LV2_PATH whose URI ends "#<name>" (mono, stereo).
plugin_uri() { lv2ls | grep -E "#$1\$" || fail "no plug-in ending #$1 in $LV2_PATH"; }

# Writes a private Ardour configuration under $HOME that shows the dummy audio backend, plus the
# options given as name=value pairs (plug-in paths and the like).
write_ardour_config() {
  mkdir -p "$HOME/.config/ardour7"
  {
    printf '<?xml version="1.0" encoding="UTF-8"?>\n<Ardour>\n  <Config>\n'
    printf '    <Option name="hide-dummy-backend" value="0"/>\n'
    local option
    for option in "$@"; do
      printf '    <Option name="%s" value="%s"/>\n' "${option%%=*}" "${option#*=}"
    done
    printf '  </Config>\n</Ardour>\n'
  } > "$HOME/.config/ardour7/config"
}

# The value a saved Ardour session holds for its own control of the plug-in parameter called NAME
# (the <Controllable name="NAME" ...> of the plug-in insert); empty when there is none.
session_controllable() { # session-file name
  grep -oE "<Controllable( [^>]*)? name=\"$2\"[^>]*>" "$1" | grep -o ' value="[^"]*"' | awk -F'"' 'NR == 1 {print $2}'
}

# Master Rock's values of Atk Hi and Comp Rel, normalised.
preset_values_ok() { # atk_hi comp_rel
  awk -v a="$1" -v r="$2" 'BEGIN {exit !(a > 0.0947 && a < 0.0949 && r > 0.7374 && r < 0.7376)}'
}

# Runs a host program (as `host` does) with its standard output, line-buffered, in LOG and its
# standard error in LOG.stderr while it makes progress: it is ended (status 124) once neither has
# grown for ZARN_STALL_SECONDS (default 180), however long a busy machine makes the whole run.
# Returns the program's status.
run_while_progressing() { # log program arguments...
  local log=$1 limit=${ZARN_STALL_SECONDS:-180} size last=-1 still=0 pid preload=()
  shift
  # env and stdbuf exec the program: $! is the program itself. (The sanitizer runtime's LD_PRELOAD
  # replaces stdbuf's own, so its output is then buffered as usual.)
  [ -z "${ZARN_HOST_PRELOAD:-}" ] || preload=(env "LD_PRELOAD=$ZARN_HOST_PRELOAD" ASAN_OPTIONS=detect_leaks=0)
  stdbuf -oL "${preload[@]}" "$@" > "$log" 2> "$log.stderr" &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    sleep 1
    size=$(cat "$log" "$log.stderr" 2>/dev/null | wc -c)
    if [ "$size" != "$last" ]; then
      last=$size still=0
      continue
    fi
    still=$((still + 1))
    [ "$still" -ge "$limit" ] || continue
    echo "no output for $limit s: ending $1" >> "$log.stderr"
    kill "$pid" 2>/dev/null || true
    sleep 5
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    return 124
  done
  wait "$pid"
}

# Runs an ardour7-lua script (while it makes progress: a host that waits on itself
# fails instead of hanging) and checks that it printed "done". The scripts load their shared parts
# from this folder. Ardour's own threads write their messages to standard error at any moment, even
# in the middle of a line the script prints: those go to a log of their own.
# Ardour 7.3 now and then aborts in its own exit clean-up (freeing its LADSPA RDF tables) after the
# script has finished: a script that finished and then met an abort runs once more, and an abort
# that comes again fails.
run_ardour_script() { # script log what
  local status attempt
  for attempt in 1 2; do
    status=0
    ZARN_HOST_SCRIPTS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd) run_while_progressing "$2" ardour7-lua "$1" ||
      status=$?
    grep -q '^done$' "$2" || { show_logs "$2" "$2.stderr"; fail "the script did not finish $3"; }
    if [ "$status" = 134 ] && [ "$attempt" = 1 ]; then
      echo "ardour7-lua aborted after the script finished $3: once more"
      # A script that makes its session makes it anew; one that reopens it finds it as it was.
      [ -n "${ZARN_REOPEN:-}" ] || rm -rf "${ZARN_SESSION_DIR:?}"
      continue
    fi
    [ "$status" = 0 ] || { show_logs "$2" "$2.stderr"; fail "ardour7-lua exited with $status after the script finished $3"; }
    return 0
  done
}

# Headless Ardour loads the factory preset "Master Rock" as its preset menu does and saves
# (ardour_preset_session.lua, told the plug-in by the caller's ZARN_PLUGIN_TYPE and ZARN_PLUGIN_NAME);
# Ardour reads the preset's values back, its saved controls hold them, and a second Ardour process
# reopening the session (the same script, ZARN_REOPEN=1) reads them again.
check_ardour_preset_recall() { # session-folder
  local scripts log=$work/preset.log session=$1/zarn.ardour atk rel
  scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  ZARN_SESSION_DIR=$1 run_ardour_script "$scripts/ardour_preset_session.lua" "$log" "loading the preset"
  atk=$(awk '$1 == "Atk_Hi" {print $2}' "$log") rel=$(awk '$1 == "Comp_Rel" {print $2}' "$log")
  preset_values_ok "$atk" "$rel" || fail "Ardour reads Atk Hi $atk, Comp Rel $rel after the preset"
  atk=$(session_controllable "$session" "Atk Hi") rel=$(session_controllable "$session" "Comp Rel")
  preset_values_ok "$atk" "$rel" || fail "Ardour's controls save Atk Hi '$atk', Comp Rel '$rel'"
  ZARN_SESSION_DIR=$1 ZARN_REOPEN=1 run_ardour_script "$scripts/ardour_preset_session.lua" "$log" "reopening the session"
  local reopened_atk reopened_rel
  reopened_atk=$(awk '$1 == "reopened_Atk_Hi" {print $2}' "$log") reopened_rel=$(awk '$1 == "reopened_Comp_Rel" {print $2}' "$log")
  preset_values_ok "$reopened_atk" "$reopened_rel" ||
    fail "the reopened session reads Atk Hi $reopened_atk, Comp Rel $reopened_rel"
  echo "ardour7-lua: Master Rock loaded; the session's controls Atk Hi $atk, Comp Rel $rel; reopened: $reopened_atk, $reopened_rel"
}

# Headless Ardour chooses twenty presets in a row while rolling, the last Master Rock, and its
# controls must end on Master Rock, whole. It sets Wet Gain to 0.1 right after loading "Master Rock",
# with the plug-in inactive (at once, 5 ms, 20 ms and 0.47 s later) and in one burst while it runs (ardour_preset_edit_session.lua, told the
# plug-in as above): the edit stands in Ardour's control, in what the track plays (far below the
# preset's own level) and in the saved session. Makeup set back to its value from before the choice,
# with the plug-in inactive, stands in Ardour's control once the plug-in runs again.
check_ardour_preset_edit() { # session-folder
  local scripts log=$work/preset-edit.log session=$1/zarn.ardour preset flow value level saved
  scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  ZARN_SESSION_DIR=$1 run_ardour_script "$scripts/ardour_preset_edit_session.lua" "$log" "editing after a preset"
  preset=$(awk '$1 == "preset" && $2 == "level" {print $3}' "$log")
  awk -v p="$preset" 'BEGIN {exit !(p > -40)}' || fail "Master Rock plays at $preset dB: no sound to compare"
  local back
  back=$(awk '$1 == "back" && $2 == "makeup" {print $3, $4}' "$log")
  awk -v b="$back" 'BEGIN {split(b, v, " "); exit !(v[1] != "" && v[1] - v[2] < 1e-4 && v[2] - v[1] < 1e-4)}' ||
    fail "Makeup set back to its value before Master Rock went from and to: $back"
  echo "ardour7-lua: back: Makeup set back to its value before the choice stays ($back)"
  local differ controls
  controls=$(awk '$1 == "controls" {print $2}' "$log")
  [ "${controls:-0}" -gt 100 ] || fail "the twenty choices compared ${controls:-no} of Ardour's controls"
  differ=$(awk '$1 == "twenty" && $2 == "differ" {print $3}' "$log")
  [ "$differ" = 0 ] || { grep '^twenty' "$log" || true; fail "twenty choices in a row end with ${differ:-?} of Ardour's controls off Master Rock"; }
  echo "ardour7-lua: twenty choices in a row end on Master Rock, whole ($controls of Ardour's controls)"
  for flow in soon twentyms; do
    has_line "^$flow heard" < "$log" || fail "$flow: three times Ardour's controls did not show the preset yet when the edit was due"
  done
  for flow in inactive soon twentyms late burst; do
    value=$(awk -v f=$flow '$1 == f && $2 == "control" {print $3}' "$log")
    level=$(awk -v f=$flow '$1 == f && $2 == "level" {print $3}' "$log")
    awk -v v="$value" 'BEGIN {exit !(v > 0.0999 && v < 0.1001)}' || fail "$flow: Ardour's Wet Gain went back to $value"
    # Wet Gain 0.1 is 42 dB below the preset's 0 dB.
    awk -v l="$level" -v p="$preset" 'BEGIN {exit !(l < p - 30)}' ||
      fail "$flow: the track plays $level dB with Wet Gain at 0.1, the preset alone $preset dB"
    echo "ardour7-lua: $flow: Wet Gain $value, the track at $level dB (Master Rock alone: $preset dB)"
  done
  saved=$(session_controllable "$session" "Wet Gain")
  awk -v v="$saved" 'BEGIN {exit !(v > 0.0999 && v < 0.1001)}' || fail "the session saves Ardour's Wet Gain '$saved'"
}
