#!/usr/bin/env bash
# Runs the public VST 3 validator on the built bundle, in its normal and its extensive mode.
# Usage: vst3_validator.sh SOURCE_DIR BUILD_DIR
# The validator is not part of the checkout: it is taken from ../shared/tools/vst3-validator beside
# it, and without it the check is skipped (exit 77). Each mode passes when the validator exits 0
# and prints no "ERROR:" line and no "Failed to setup test" line.
set -euo pipefail

source_dir=$(cd "$1" && pwd)
build=$(cd "$2" && pwd)
validator=$(cd "$source_dir/.." && pwd)/shared/tools/vst3-validator
if [ ! -x "$validator" ]; then
  echo "SKIP: no VST 3 validator at $validator"
  exit 77
fi
[ -d "$build/vst3/Zarn.vst3" ] || { echo "FAIL: no bundle at $build/vst3/Zarn.vst3" >&2; exit 1; }

log=$(mktemp)
trap 'rm -f "$log"' EXIT
cd "$build/vst3"
for mode in normal extensive; do
  options=()
  [ "$mode" = extensive ] && options=(-e)
  status=0
  "$validator" "${options[@]}" Zarn.vst3 > "$log" 2>&1 || status=$?
  grep -E "^Result: " "$log" | tail -1 | sed "s/^/$mode: /"
  if [ "$status" -ne 0 ] || grep -qE "ERROR:|Failed to setup test" "$log"; then
    grep -nE "ERROR:|Failed to setup test|Failed\]" "$log" | head -40
    echo "FAIL: the validator's $mode mode (exit $status)" >&2
    exit 1
  fi
done
