#!/usr/bin/env bash
# Runs the benchmarks: the program's loader beside two npm parsers, the
# catalogue operations and memory, and the zap time beside mpv's own player.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
corpus=${TELVANTO_CORPUS:-$build/corpus} # unpacked there by the build
scratch="$here/scratch"
if command -v npm >/dev/null; then
  mkdir -p "$scratch"
  [ -d "$scratch/node_modules/iptv-playlist-parser" ] ||
    (cd "$scratch" && npm install --silent --no-audit --no-fund @iptv/playlist iptv-playlist-parser >/dev/null)
  echo "== npm parsers (decode + parse, median of 9) =="
  (cd "$scratch" && node "$here/npm_parsers.mjs" "$corpus") | tee "$scratch/npm.txt"
  echo
else
  echo "(npm not found: the npm parsers are skipped)"
fi
TELVANTO_CORPUS="$corpus" "$build/bench/bench_catalogue" | tee "$scratch/catalogue.txt"
if [ -s "$scratch/npm.txt" ]; then
  echo
  echo "== parse in process: the faster npm parser's time over the program's, per file (this run) =="
  # A lone-CR file is set beside its npm figure for the file as published.
  awk 'NR == FNR { if (!($2 in npm) || $5 < npm[$2]) npm[$2] = $5; next }
       /^index/ && / ms / { file = $1; cr = ($2 == "(CR)"); ms = cr ? $7 : $6
                           if (file in npm) printf "%-25s %8.2f ms  npm %8.2f ms  %6.1fx\n", file (cr ? " (CR)" : ""), ms, npm[file], npm[file] / ms }' \
    "$scratch/npm.txt" "$scratch/catalogue.txt"
  echo
  "$here/bench-m3u-tool.sh" "$build" "$scratch"
fi
echo
"$here/bench-launch.sh" "$build"
"$here/../demo/make-media.sh" "$build/demo-media"
media=$(cd "$build/demo-media" && pwd)
xvfb=(); [ -n "${DISPLAY:-}" ] || xvfb=(xvfb-run -a -s "-screen 0 1920x1080x24")
TELVANTO_BENCH_MEDIA="$media" "${xvfb[@]}" "$build/bench/bench_zap" 2>/dev/null | grep '^=='
# Soak: 300 zaps through working, failing and size-changing channels (about five minutes).
TELVANTO_BENCH_MEDIA="$media" "${xvfb[@]}" "$build/bench/bench_soak" 2>/dev/null | grep '^=='
TELVANTO_CORPUS="$corpus" "${xvfb[@]}" "$build/bench/bench_scroll" 2>/dev/null | grep '^=='
