#!/usr/bin/env bash
# Generates the demo's and benchmarks' test channels with ffmpeg (once).
set -euo pipefail
out=${1:?media folder}
mkdir -p "$out"
# Two audio tracks (English "Main", French "Commentary") and an English
# subtitle track, for the track menu.
if [ ! -f "$out/media/tracks.mkv" ]; then
  mkdir -p "$out/media"
  printf '1\n00:00:00,000 --> 00:00:30,000\nSubtitles from the track menu\n\n' >"$out/tracks.srt"
  ffmpeg -loglevel error -y -f lavfi -i "testsrc2=size=640x360:rate=25" -f lavfi -i "sine=frequency=440" \
    -f lavfi -i "sine=frequency=880" -i "$out/tracks.srt" -t 30 -map 0:v -map 1:a -map 2:a -map 3:s \
    -c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50 -c:a aac -c:s srt \
    -metadata:s:a:0 language=eng -metadata:s:a:0 title=Main -metadata:s:a:1 language=fra \
    -metadata:s:a:1 title=Commentary -metadata:s:s:0 language=eng \
    -disposition:a:0 default -disposition:a:1 0 -disposition:s:0 default "$out/media/tracks.mkv"
fi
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
