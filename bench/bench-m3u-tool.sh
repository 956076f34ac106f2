#!/usr/bin/env bash
# The playlist tool as a whole process (start, read, decode, parse, print the
# count) beside each npm parser as a whole Node.js process (start, import,
# read, decode, parse, print), on the corpus playlists. The commands take
# turns, RUNS times each (default 11); medians of the wall time and their ratio.
#   bench/bench-m3u-tool.sh [BUILD] [SCRATCH]   SCRATCH holds the npm parsers
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
scratch=${2:-$here/scratch}
corpus=$(cd "${TELVANTO_CORPUS:-$build/corpus}" && pwd)
runs=${RUNS:-11}
[ -d "$scratch/node_modules/iptv-playlist-parser" ] ||
  (mkdir -p "$scratch" && cd "$scratch" && npm install --silent --no-audit --no-fund @iptv/playlist iptv-playlist-parser >/dev/null)
cd "$scratch"

# wall_ms COMMAND...: milliseconds from start to end of one run.
wall_ms() {
  local start=${EPOCHREALTIME/./}
  "$@" >/dev/null
  local end=${EPOCHREALTIME/./}
  echo $(((end - start) / 1000)).$(printf '%03d' $(((end - start) % 1000)))
}
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

echo "== playlist tool (telvanto-m3u --count) beside the npm parsers, whole processes (median of $runs, ms) =="
printf '%-22s %10s %16s %22s %8s\n' file telvanto-m3u @iptv/playlist iptv-playlist-parser ratio
for file in index.m3u index.category.m3u index.language.m3u index.country.m3u index.region.m3u; do
  t=(); a=(); b=()
  wall_ms "$build/tools/telvanto-m3u" --count "$corpus/$file" >/dev/null # warm the page cache
  for _ in $(seq "$runs"); do
    t+=("$(wall_ms "$build/tools/telvanto-m3u" --count "$corpus/$file")")
    a+=("$(wall_ms node "$here/npm_count.mjs" @iptv/playlist "$corpus/$file")")
    b+=("$(wall_ms node "$here/npm_count.mjs" iptv-playlist-parser "$corpus/$file")")
  done
  mt=$(printf '%s\n' "${t[@]}" | median); ma=$(printf '%s\n' "${a[@]}" | median); mb=$(printf '%s\n' "${b[@]}" | median)
  awk -v f="$file" -v t="$mt" -v a="$ma" -v b="$mb" \
    'BEGIN {faster = a < b ? a : b; printf "%-22s %10.1f %16.1f %22.1f %7.1fx\n", f, t, a, b, faster / t}'
done
