#!/usr/bin/env bash
# Regenerates assets/fonts/DejaVuSans-subset.ttf, the editor's font, from Debian's fonts-dejavu-core
# with python3-fonttools (the font comes with tools/setup.sh; install fonttools by hand, only this
# script needs it: the build uses the committed subset). The subset keeps Latin-1 and the few
# symbols the editor shows, drops hinting, and keeps no kerning or layout tables: text is laid out
# from the glyph advances alone.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
source_font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
out="$root/assets/fonts/DejaVuSans-subset.ttf"

/usr/bin/python3 -m fontTools.subset "$source_font" \
  --unicodes="U+0020-007E,U+00A0-00FF,U+2013-2014,U+2018-201D,U+2022,U+2026,U+2030,U+2190-2193,U+2212,U+221E,U+2264-2265,U+25B2,U+25BC,U+FFFD" \
  --no-hinting --desubroutinize --layout-features='' \
  --drop-tables+=kern,GPOS,GSUB,GDEF,MATH,FFTM \
  --name-IDs='*' --name-legacy --name-languages='*' \
  --output-file="$out"
cp /usr/share/doc/fonts-dejavu-core/copyright "$root/assets/fonts/DejaVuSans-LICENSE.txt"
echo "subset_font: wrote $out ($(stat -c %s "$out") bytes)"
