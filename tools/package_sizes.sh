#!/usr/bin/env bash
# Prints what tools/setup.sh installs on a minimal Debian 12 (its required and important packages
# present): apt's own choice for each list, made by apt-get in simulation against a package status
# of its own (so alternatives and virtual packages count as apt resolves them), summed from the
# Size and Installed-Size fields of apt-cache. It reads this machine's package lists only (run
# apt-get update first where there are none) and changes nothing on the machine.
# Usage: tools/package_sizes.sh [package...]   (packages named are counted with the test list)
set -euo pipefail
cd "$(dirname "$0")/.."

mapfile -t run_list < <(tools/setup.sh --list run)
mapfile -t all_list < <(tools/setup.sh --list)
all_list+=("$@")

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
apt-cache dumpavail >"$scratch/records"
# Package, priority, download bytes and installed KiB of every package apt knows, one line each.
awk '
  /^Package:/ { name = $2 }
  /^Priority:/ { priority = $2 }
  /^Size:/ { size = $2 }
  /^Installed-Size:/ { installed = $2 }
  /^$/ { if (name != "") print name, priority, size + 0, installed + 0; name = ""; priority = "-"; size = installed = 0 }
' "$scratch/records" | sort -u -k1,1 >"$scratch/avail"

# The packages apt-get would install, given the installed packages listed in file $1.
would_install() {
  local status=$1
  shift
  awk 'NR == FNR { present[$1] = 1; next }
       /^Package:/ { keep = present[$2]; if (keep) print $0 "\nStatus: install ok installed"; next }
       keep { print } /^$/ { keep = 0 }' "$status" "$scratch/records" >"$scratch/status"
  apt-get -s -o Debug::NoLocking=1 -o Dir::State::status="$scratch/status" \
    -o Dir::State::extended_states="$scratch/extended_states" install --no-install-recommends -- "$@" |
    awk '$1 == "Inst" { print $2 }' | sort -u
}

# Packages of file $1: count, MB to download and MB installed (1 MB = 10^6 bytes).
sizes() {
  join "$1" "$scratch/avail" |
    awk '{ n++; download += $3; installed += $4 * 1024 }
         END { printf "%d packages, %.0f MB to download, %.0f MB installed", n, download / 1e6, installed / 1e6 }'
}

: >"$scratch/none"
mapfile -t priority < <(awk '$2 == "required" || $2 == "important" { print $1 }' "$scratch/avail")
would_install "$scratch/none" "${priority[@]}" >"$scratch/base"
would_install "$scratch/base" "${run_list[@]}" >"$scratch/run"
sort -u "$scratch/base" "$scratch/run" >"$scratch/base_and_run"
would_install "$scratch/base_and_run" "${all_list[@]}" >"$scratch/more"
echo "minimal Debian: $(sizes "$scratch/base")"
echo "tools/run.sh:   $(sizes "$scratch/run")"
echo "tools/test.sh:  $(sizes "$scratch/more") more"
