#!/usr/bin/env bash
# Runs a Windows test program under wine, quietly, with a prefix of its own under the build tree.
set -euo pipefail
export WINEDEBUG=-all
export WINEPREFIX=${WINEPREFIX:-${ZARN_WINEPREFIX:-$HOME/.wine-zarn}}
export WINEDLLOVERRIDES="mscoree,mshtml="
exec wine "$@"
