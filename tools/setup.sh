#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent: returns quickly when all are present.
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache pkg-config
  clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libstb-dev lv2-dev libx11-dev libxtst-dev
  fonts-dejavu-core
  xvfb xauth x11-utils
  lilv-utils liblilv-dev lv2file serdi jalv jackd2
  ardour
  sox
  libjpeg-turbo-progs
  libjpeg62-turbo-dev libpng-dev
  mingw-w64 g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  file binutils
  wine wine64
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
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
