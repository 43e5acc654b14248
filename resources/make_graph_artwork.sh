#!/bin/sh
# Regenerates the sun and moon of the profile graph (ImageMagick): yellow with dark outlines on
# white, 24-bit BMP at the sizes the graph's layout is built around. The BMPs are committed; run
# this only to change the artwork.
set -e
cd "$(dirname "$0")"

YELLOW='#f7d117'
OUTLINE='#4a3a00'

# Points of a five-pointed star around cx,cy with outer radius r (inner radius 0.4 r).
star() {
  awk -v cx="$1" -v cy="$2" -v r="$3" 'BEGIN {
    pi = atan2(0, -1)
    for (i = 0; i < 10; i++) {
      rr = (i % 2 == 0) ? r : 0.4 * r
      a = -pi / 2 + i * pi / 5
      printf "%.2f,%.2f ", cx + rr * cos(a), cy + rr * sin(a)
    }
  }'
}

# Twelve rays around the disc, each a narrow triangle pointing outwards.
rays() {
  awk -v cx="$1" -v cy="$2" 'BEGIN {
    pi = atan2(0, -1)
    for (i = 0; i < 12; i++) {
      a = i * pi / 6; w = 0.16
      printf "polygon %.2f,%.2f %.2f,%.2f %.2f,%.2f ",
        cx + 16 * cos(a - w), cy + 16 * sin(a - w),
        cx + 26 * cos(a), cy + 26 * sin(a),
        cx + 16 * cos(a + w), cy + 16 * sin(a + w)
    }
  }'
}

convert -size 61x56 xc:white \
  -fill "$YELLOW" -stroke "$OUTLINE" -strokewidth 1.2 -draw "$(rays 30 28)" \
  -strokewidth 1.5 -draw "circle 30,28 30,14" \
  -stroke none -fill '#fff3a8' -draw "circle 26,24 26,20" \
  -alpha off -type TrueColor BMP3:images/Sonnenbild.bmp

convert -size 87x62 xc:white \
  -fill "$YELLOW" -stroke "$OUTLINE" -strokewidth 1.5 \
  -draw "path 'M 42,5 A 27,27 0 1,0 48,55 A 28,28 0 0,1 42,5 Z'" \
  -strokewidth 1 \
  -draw "polygon $(star 69 14 9)" \
  -draw "polygon $(star 78 38 6)" \
  -draw "polygon $(star 61 48 5)" \
  -alpha off -type TrueColor BMP3:images/Mondbild.bmp
