#!/usr/bin/env bash
# Installs the Debian packages the project needs (with sudo when not root). Returns at once when they
# are all present: one query of the package database, no download.
#   tools/setup.sh run   what tools/run.sh needs: the compilers and build tools, the LV2, X11 and stb
#                        headers, and the LV2 hosts it runs (lv2file; jalv on a dummy JACK server)
#   tools/setup.sh       all of that and what the tests need besides: GoogleTest, Google Benchmark,
#                        clang (fuzzing), Xvfb, Ardour, mingw-w64 and wine (the Windows builds), ...
#   tools/setup.sh --list [run]   prints that list's packages, one a line, and installs nothing
set -euo pipefail

run_packages=(
  g++ cmake ninja-build ccache pkg-config binutils file
  libstb-dev lv2-dev libx11-dev libxext-dev
  lilv-utils lv2file jalv jackd2
)
test_packages=(
  clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libxtst-dev liblilv-dev libjpeg62-turbo-dev libpng-dev
  fonts-dejavu-core
  xvfb xauth x11-utils openbox xdotool
  serdi ardour audacity muse sox libjpeg-turbo-progs
  gstreamer1.0-plugins-bad gstreamer1.0-tools ecasound
  mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  wine wine64
)

list_only=""
if [ "${1:-}" = --list ]; then
  list_only=1
  shift
fi
case ${1:-all} in
  run) packages=("${run_packages[@]}") ;;
  all) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *) echo "usage: tools/setup.sh [--list] [run]" >&2; exit 2 ;;
esac
if [ -n "$list_only" ]; then
  printf '%s\n' "${packages[@]}"
  exit 0
fi

# What of the list is installed, asked once (a package dpkg has never seen is simply not listed).
declare -A installed=()
while read -r name status; do
  [ "$status" = ii ] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
echo "setup: all packages present"
