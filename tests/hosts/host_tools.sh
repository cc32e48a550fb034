# Shared by the host check scripts (sourced): a scratch folder removed on exit, failure reporting
# and running a host program with the sanitizer runtime when the library needs one
# (ZARN_HOST_PRELOAD, set for sanitizer builds).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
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
  grep -oE "<Controllable( [^>]*)? name=\"$2\"[^>]*>" "$1" | grep -o ' value="[^"]*"' | head -1 | cut -d'"' -f2
}
