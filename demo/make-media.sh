#!/usr/bin/env bash
# Generates the demo's and benchmarks' test channels with ffmpeg (once).
set -euo pipefail
out=${1:?media folder}
mkdir -p "$out"
[ -f "$out/.done" ] && exit 0
gen() { # name, video source, tone
  local name=$1 src=$2 tone=$3
  mkdir -p "$out/hls/$name"
  ffmpeg -loglevel error -y -f lavfi -i "$src=size=640x360:rate=25" -f lavfi -i "sine=frequency=$tone" \
    -t 30 -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 -c:a aac -movflags +faststart "$out/test-$name.mp4"
  ffmpeg -loglevel error -y -i "$out/test-$name.mp4" -c copy -f hls -hls_time 2 -hls_playlist_type vod \
    -hls_segment_filename "$out/hls/$name/seg%d.ts" "$out/hls/$name/index.m3u8"
}
gen a testsrc 440
gen b smptebars 550
gen c testsrc2 660
mkdir -p "$out/media"
cp "$out/test-a.mp4" "$out/media/test-a.mp4"
touch "$out/.done"
