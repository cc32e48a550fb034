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
