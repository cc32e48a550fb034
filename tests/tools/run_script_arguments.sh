#!/usr/bin/env bash
# tools/run.sh answers -h, --help and an argument it does not take at once, before any set-up or
# build: cmake, apt-get and sudo are stand-ins here that say so and fail.
# Usage: run_script_arguments.sh SOURCE_DIR
set -euo pipefail
run=$1/tools/run.sh
stubs=$(mktemp -d)
trap 'rm -rf "$stubs"' EXIT
for tool in cmake apt-get sudo; do
  printf '#!/bin/sh\necho "ran %s" >&2\nexit 1\n' "$tool" > "$stubs/$tool"
  chmod +x "$stubs/$tool"
done
fail() { echo "FAIL: $*" >&2; exit 1; }

for option in -h --help; do
  status=0
  out=$(PATH=$stubs:$PATH "$run" "$option" 2>&1) || status=$?
  [ "$status" = 0 ] || fail "tools/run.sh $option exited $status: $out"
  [[ $out == Usage:* ]] || fail "tools/run.sh $option printed no usage first: $out"
  [[ $out != *ran\ * && $out != *setup:* ]] || fail "tools/run.sh $option went on to set up or build: $out"
done
status=0
out=$(PATH=$stubs:$PATH "$run" --bogus 2>&1) || status=$?
[ "$status" = 2 ] || fail "tools/run.sh --bogus exited $status, not 2: $out"
[[ $out == *--bogus* && $out != *ran\ * ]] || fail "tools/run.sh --bogus: $out"
echo "tools/run.sh: -h and --help print the usage; an unknown argument is refused; neither sets up nor builds"
