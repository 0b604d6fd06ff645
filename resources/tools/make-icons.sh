#!/bin/sh
# Regenerates the bundled PNG artwork from its SVG sources: protocol logos at 128 pixels,
# status icons at their 16-pixel frame (drawn without smoothing, so they are made to size), the
# app's icon in the hicolor theme's sizes.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
resources=$(dirname "$here")
renderer=${TMPDIR:-/tmp}/quorvex-render-svg
g++ -std=c++20 -fPIC "$here/render-svg.cpp" -o "$renderer" \
  $(pkg-config --cflags --libs Qt6Svg Qt6Gui)
python3 "$here/make-status-icons.py"
for name in Telegram Jabber IRC; do
  "$renderer" "$resources/ProtocolIcons/$name.svg" "$resources/ProtocolIcons/$name.png" 128
done
for svg in "$resources"/StatusIcons/*/*.svg; do
  "$renderer" "$svg" "${svg%.svg}.png" 16
done
for size in 16 22 24 32 48 64 128 256 512; do
  mkdir -p "$resources/icons/hicolor/${size}x$size/apps"
  "$renderer" "$resources/icons/quorvex5.svg" \
    "$resources/icons/hicolor/${size}x$size/apps/quorvex5.png" "$size"
done
