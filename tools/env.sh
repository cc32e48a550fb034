# Sourced by the build scripts (run.sh, test.sh, dist.sh, fuzz.sh): the settings they share.
#
# The compiler cache lives outside the checkout, so that another clone of the project (CI builds a
# fresh one) reuses the objects built here: paths below the checkout's root are hashed relative to
# it, and the build directory's own path is left out of the hash. An explicit CCACHE_DIR (or
# CCACHE_BASEDIR) from the environment stands.
zarn_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_DIR=${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/ccache}
export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$zarn_root}
export CCACHE_NOHASHDIR=1
