#!/bin/sh
# Regenerates the state icons, program icon and logo (ImageMagick). The PNGs are committed; run
# this only to change the artwork. They are written with 8 bits a channel, as the screen shows
# them: a 16-bit PNG costs the program's start-up a wider decode and a conversion.
set -e
cd "$(dirname "$0")"
ball() { # name colour dark
  convert -size 16x16 xc:none -fill "$3" -draw "circle 7.5,7.5 7.5,0.5" \
    -fill "$2" -draw "circle 7.5,7.5 7.5,1.5" \
    -fill 'rgba(255,255,255,0.75)' -draw "ellipse 6,5 3,2 0,360" \
    -strip -depth 8 "PNG32:icons/state_$1.png"
}
ball blue '#2f6fe0' '#173a80'
ball green '#2fbf3a' '#146b1b'
ball grey '#a0a0a0' '#555555'
ball red '#e03030' '#801515'
ball yellow '#f2d21b' '#8a7500'
convert -size 32x32 xc:none -fill '#173a80' -draw "roundrectangle 1,1 30,30 6,6" \
  -fill '#f2d21b' -draw "polygon 16,5 21,16 17,16 19,27 11,14 15,14 13,5" -strip -depth 8 PNG32:icons/program.png
convert -size 268x67 xc:white -fill '#173a80' -draw "rectangle 0,0 66,66" \
  -fill '#f2d21b' -draw "polygon 33,8 44,33 36,33 40,58 22,29 30,29 26,8" \
  -fill '#173a80' -font DejaVu-Sans-Bold -pointsize 34 -annotate +78+44 'TARNEL' \
  -fill '#555555' -font DejaVu-Sans -pointsize 11 -annotate +80+60 'lighting electronics' \
  -strip -depth 8 PNG32:images/logo.png
