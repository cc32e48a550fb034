# User presets in headless Ardour, for the preset check of each format (sourced after host_tools.sh).
# ardour_user_preset_session.lua saves the user presets "U" (eight controls set by hand) and "Rock
# Edit" (Master Rock with four values edited), presses "Reset Plugin" and loads them again, and loads
# Master Rock then U with the plug-in inactive and in one burst while the track runs. Each flow must
# give back exactly the user preset: in each of Ardour's controls; in the session saved after it,
# compared with the session saved with the values set by hand: Ardour's <Controllable> values
# (Ardour 7.3 catches its copy of a VST2's values up after a user preset's chunk only through the
# values the plug-in tells it), the plug-in's <Port> values where Ardour saves them (VST 3 and LV2)
# and each of the 132 values of the plug-in's state chunk where the session holds one (VST 3 and
# VST2); and in what the track plays (its peak within 6 dB of the values set by hand, which is 14 dB
# or more below Reset Plugin's and Master Rock's).

# The plug-in's values in a saved session, one "<key> <value>" per line: Ardour's controls
# (C<parameter>), the plug-in's ports (P<id or symbol>) and the values of its state chunk (S<index>).
saved_plugin_values() { # session-file
  local section=$work/saved-section bytes=$work/saved-chunk hex at count
  sed -n '/<Processor [^>]*type="\(vst3\|lxvst\|lv2\)"/,/<\/Processor>/p' "$1" > "$section"
  awk 'function attr(name) {
         if (!match($0, " " name "=\"[^\"]*\"")) return ""
         return substr($0, RSTART + length(name) + 3, RLENGTH - length(name) - 4)
       }
       /<Controllable / {print "C" attr("parameter") " " attr("value")}
       /<Port / {print "P" attr("id") attr("symbol") " " attr("value")}' "$section"
  tr -d '\n' < "$section" | grep -o '<chunk[^>]*>[^<]*' | sed 's/<chunk[^>]*>//' | tr -d ' ' | base64 -d > "$bytes" 2>/dev/null || true
  hex=$(od -An -v -tx1 "$bytes" | tr -d ' \n')
  at=$(awk -v h="$hex" 'BEGIN {print index(h, "0b20ba92")}') # the chunk's magic, within the host's wrapping
  [ "$at" -gt 0 ] || return 0
  at=$(( (at - 1) / 2 ))
  count=$(od -An -v -j $(( at + 20 )) -N 4 -td4 "$bytes" | tr -d ' ')
  od -An -v -j $(( at + 24 )) -N $(( 4 * count )) -tf4 -w4 "$bytes" | awk '{print "S" NR - 1 " " $1}'
}

# The values of the second session that differ from the first's, or that either lacks, as
# "<key> <first> <second>".
saved_differences() { # set-file flow-file
  saved_plugin_values "$1" > "$work/saved-set"
  saved_plugin_values "$2" > "$work/saved-flow"
  awk 'NR == FNR {set[$1] = $2; next}
       {flow[$1] = $2}
       function differs(a, b) {return a == "" || b == "" || (a - b > 1e-6 || b - a > 1e-6)}
       END {
         for (k in set) if (differs(set[k], flow[k])) print k, set[k], (k in flow) ? flow[k] : "missing"
         for (k in flow) if (!(k in set)) print k, "missing", flow[k]
       }' "$work/saved-set" "$work/saved-flow" | sort -V
}

# Runs the script into the session folder and checks every flow; the flows that fail are all
# reported before the check fails.
check_ardour_user_presets() { # session-folder
  local scripts log=$work/user-presets.log dir=$1 flow preset origin wet reset rock failed=()
  scripts=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  ZARN_SESSION_DIR=$dir run_ardour_script "$scripts/ardour_user_preset_session.lua" "$log" "the user presets"
  level_of() { awk -v n="$1" '$1 == n && $2 == "level" {print $3}' "$log" | tail -1; }
  within() { awk -v a="$1" -v b="$2" -v d="$3" 'BEGIN {exit !(a != "" && b != "" && a - b < d && b - a < d)}'; }
  reset=$(level_of reset) rock=$(level_of rock-alone)
  # The sessions saved with the values set by hand hold them, and they sound clearly otherwise than
  # the defaults and Master Rock: else no comparison below would mean anything.
  for origin in "user 0.2" "rock 0.15"; do
    wet=$(session_controllable "$dir/${origin% *}-set.ardour" "Wet Gain")
    within "$wet" "${origin#* }" 1e-6 ||
      fail "the session saved with the ${origin% *} flow's values set by hand holds Wet Gain '$wet', not ${origin#* }"
    awk -v s="$(level_of "${origin% *}-set")" -v r="$reset" -v m="$rock" 'BEGIN {exit !(s < r - 14 && s < m - 14)}' ||
      fail "the ${origin% *} flow's values play $(level_of "${origin% *}-set") dB, Reset Plugin $reset dB, Master Rock $rock dB: too close to hear"
  done
  for flow in user rock inactive burst; do
    origin=user preset=U
    [ $flow = rock ] && origin=rock preset="Rock Edit"
    local controls compared settled saved differences own level by_hand problems=()
    controls=$(awk -v f=$flow '$1 == f && $2 == "differs" {$1 = $2 = ""; sub(/^  /, ""); print}' "$log")
    compared=$(awk -v f=$flow '$1 == f && $2 == "compared" {print $3}' "$log")
    settled=$(awk -v f=$flow '$1 == f && $2 == "settled" {print $3}' "$log")
    saved=$(saved_plugin_values "$dir/$flow.ardour")
    differences=$(saved_differences "$dir/$origin-set.ardour" "$dir/$flow.ardour")
    own=$(grep -c '^S' <<< "$saved" || true)
    [ "$own" -gt 0 ] || own=$(grep -c '^P' <<< "$saved" || true)
    level=$(level_of $flow) by_hand=$(level_of $origin-set)
    [ -z "$controls" ] || problems+=("$(wc -l <<< "$controls") of Ardour's $compared controls do not hold $preset:
$(head -12 <<< "$controls")")
    [ -z "$differences" ] || problems+=("the saved session holds $(wc -l <<< "$differences") values otherwise than with $preset set by hand (C: Ardour's control, P: the plug-in's port, S: its state chunk; set by hand, saved):
$(head -12 <<< "$differences")")
    [ "$own" = 132 ] || problems+=("the saved session holds $own of the plug-in's own values, not 132")
    within "$level" "$by_hand" 6 ||
      problems+=("the track plays $level dB; $preset set by hand $by_hand dB, Reset Plugin $reset dB, Master Rock $rock dB")
    if [ ${#problems[@]} -gt 0 ]; then
      failed+=("$flow")
      local problem
      for problem in "${problems[@]}"; do echo "$flow: $problem" >&2; done
    else
      echo "ardour7-lua: $flow: $preset given back in Ardour's $compared controls (settled after $settled ms), the $(grep -c '^[CP]' <<< "$saved") saved controls and ports and the plug-in's $own saved values; the track at $level dB ($preset set by hand $by_hand dB, Reset Plugin $reset dB, Master Rock $rock dB)"
    fi
  done
  local factory
  factory=$(awk '$1 == "factory" && $2 == "differs" {$1 = $2 = ""; sub(/^  /, ""); print}' "$log")
  if [ -z "$factory" ]; then
    echo "ardour7-lua: factory: Master Rock chosen again after Rock Edit gives its factory values"
  elif [ "${ZARN_PLUGIN_TYPE:-}" = VST3 ]; then
    failed+=(factory)
    echo "factory: Master Rock chosen again after Rock Edit: $(wc -l <<< "$factory") of Ardour's controls are not its factory values:
$(head -12 <<< "$factory")" >&2
  else
    # VST2 programs keep what was loaded into them (hosts save the bank): the current program chosen
    # again keeps the user preset's values.
    echo "ardour7-lua: factory: note: Master Rock chosen again after Rock Edit keeps $(wc -l <<< "$factory") of Rock Edit's values (${ZARN_PLUGIN_TYPE:-})"
  fi
  [ ${#failed[@]} = 0 ] || fail "Ardour does not give back the user preset in the flows: ${failed[*]} (see above)"
}
