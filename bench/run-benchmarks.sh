#!/usr/bin/env bash
# Runs the benchmarks: the program's loader beside two npm parsers, the
# catalogue operations and memory, and the zap time beside mpv's own player.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
corpus=$(cd "${TELVANTO_CORPUS:-$build/corpus}" && pwd) # unpacked there by the build
scratch="$here/scratch"
rounds=${PARSE_ROUNDS:-3}
if command -v npm >/dev/null; then
  mkdir -p "$scratch"
  [ -d "$scratch/node_modules/iptv-playlist-parser" ] ||
    (cd "$scratch" && npm install --silent --no-audit --no-fund @iptv/playlist iptv-playlist-parser >/dev/null)
  # The npm parsers and the program's parse take turns, $rounds rounds, so
  # both sides see the same load on this shared machine; each round's ratio
  # sets its own two figures side by side.
  echo "== parse in process: npm parsers and the program in turns ($rounds rounds, decode + parse; medians of runs spanning half a second or more) =="
  for r in $(seq "$rounds"); do
    (cd "$scratch" && node "$here/npm_parsers.mjs" "$corpus") >"$scratch/npm.$r.txt"
    TELVANTO_CORPUS="$corpus" "$build/bench/bench_catalogue" --parse-only >"$scratch/parse.$r.txt"
    echo "-- round $r"
    cat "$scratch/npm.$r.txt" "$scratch/parse.$r.txt"
  done
  echo
  echo "== parse in process: the faster npm parser's processor time over the program's, per file and round =="
  # Processor time: the wall time of a few milliseconds moves several times
  # over with the load, the work done far less; wall times are above.
  # A lone-CR file is set beside its npm figure for the file as published.
  for r in $(seq "$rounds"); do
    awk -v r="$r" 'function cpu(line) { sub(/.*cpu +/, "", line); return line + 0 }
         NR == FNR { c = cpu($0); if (!($2 in npm) || c < npm[$2]) npm[$2] = c; next }
         /^index/ && / ms / { file = $1; cr = ($2 == "(CR)"); c = cpu($0)
                             if (file in npm) printf "%-25s round %d %8.2f ms  npm %8.2f ms  %6.1fx\n", file (cr ? " (CR)" : ""), r, c, npm[file], npm[file] / c }' \
      "$scratch/npm.$r.txt" "$scratch/parse.$r.txt"
  done | sort -s -k1,2 | tee "$scratch/ratios.txt"
  awk '{ key = $1 ($2 == "(CR)" ? " (CR)" : ""); v[key] = v[key] " " $NF + 0 }
       END { for (k in v) { n = split(v[k], a, " ")
                            for (i = 2; i <= n; i++) for (j = i; j > 1 && a[j] < a[j - 1]; j--) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
                            printf "%-25s lowest %5.1fx, median %5.1fx of %d rounds\n", k, a[1], a[int((n + 1) / 2)], n } }' \
    "$scratch/ratios.txt" | sort
  echo
  "$here/bench-m3u-tool.sh" "$build" "$scratch"
else
  echo "(npm not found: the npm parsers are skipped)"
fi
echo
TELVANTO_CORPUS="$corpus" "$build/bench/bench_catalogue"
echo
"$build/bench/bench_guide" # a generated 200 MB programme guide: read speed, memory per kept programme
"$build/bench/bench_guide_store" # 12,800 channels x 14 days into the store: import time, memory, size, now/next, grid
echo
TELVANTO_CORPUS="$corpus" "$build/bench/bench_list_copies" # kept list copies: size, write and read-and-parse times
"$build/bench/bench_xtream" # a stand-in provider account of 100,000 entries: import time, memory per entry
"$build/bench/bench_guide_matching" # 12,800 list entries matched against a guide of 12,800 channels
echo
"$here/bench-launch.sh" "$build"
"$here/../demo/make-media.sh" "$build/demo-media"
media=$(cd "$build/demo-media" && pwd)
xvfb=(); [ -n "${DISPLAY:-}" ] || xvfb=(xvfb-run -a -s "-screen 0 1920x1080x24")
TELVANTO_BENCH_MEDIA="$media" "${xvfb[@]}" "$build/bench/bench_zap" 2>/dev/null | grep '^=='
# A list of 500,000 entries: load, event-loop gaps, search, group filter, memory, start with its copy.
"${xvfb[@]}" "$build/bench/bench_big_list" 2>/dev/null | grep '^=='
# QUICK=1 leaves out the soak and the scroll benchmark.
[ -n "${QUICK:-}" ] && exit 0
# Soak: 300 zaps through working, failing and size-changing channels (about five minutes).
TELVANTO_BENCH_MEDIA="$media" "${xvfb[@]}" "$build/bench/bench_soak" 2>/dev/null | grep '^=='
TELVANTO_CORPUS="$corpus" "${xvfb[@]}" "$build/bench/bench_scroll" 2>/dev/null | grep '^=='
