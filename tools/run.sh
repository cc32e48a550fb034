#!/usr/bin/env bash
# The main job: sets up the machine, builds the plug-ins and says what was built.
set -euo pipefail
cd "$(dirname "$0")/.."

tools/setup.sh
export CCACHE_DIR=${CCACHE_DIR:-$PWD/.cache/ccache}
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)"
echo "Built (build/native):"
find build/native -maxdepth 3 \( -name '*.so' -o -name '*.a' -o -name '*.lv2' -o -name '*.vst3' \) -printf '  %P\n' | sort
