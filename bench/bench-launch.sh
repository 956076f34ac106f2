#!/usr/bin/env bash
# Launch time seen from outside: from starting the program against the demo's
# loopback servers to the first screen grab whose channel list matches the
# settled one, beside a bare Qt Quick window started through Qt's own qml
# runtime (first grab matching its settled picture). Both run in turn on one
# Xvfb server, RUNS times each (default 7); medians and their ratio.
#   bench/bench-launch.sh [BUILD]      KEEP=1 keeps the grabs in the scratch folder
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
corpus=$(cd "${TELVANTO_CORPUS:-$build/corpus}" && pwd)
runs=${RUNS:-7}
settle=${SETTLE_SECONDS:-6}
qml=${QML_RUNTIME:-/usr/lib/qt6/bin/qml}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/telvanto-launch.XXXXXX")
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  [ -n "${KEEP:-}" ] && echo "grabs kept in $scratch" || rm -rf "$scratch"
}
trap cleanup EXIT

# One X server for every run; a screen a little larger than the window, so a
# grab is quick. The window manager is absent, as in the tests. -noreset: by
# default the server resets each time its last client leaves (every grab), and
# a program connecting during a reset is refused; Qt then aborts at start.
exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp -noreset >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
export DISPLAY=:$(cat "$scratch/display")

"$here/../demo/make-media.sh" "$build/demo-media" >/dev/null
"$build/demo/telvanto-demo-server" --corpus "$corpus" --media "$(cd "$build/demo-media" && pwd)" \
  --port 0 --backend-port 0 --version 1.0.0 --no-notices >"$scratch/server.log" 2>&1 &
pids+=($!)
for _ in $(seq 300); do grep -q '^export' "$scratch/server.log" && break; sleep 0.1; done
eval "$(grep '^export' "$scratch/server.log")"
export TELVANTO_PLAYLIST_BASE_URL=$(sed -n 's/^TELVANTO_PLAYLIST_BASE_URL=//p' "$scratch/server.log")
export TELVANTO_FEEDBACK_ENDPOINT=http://127.0.0.1:9/feedback
# The program's stores: one set for all runs, filled by a first run that is
# not counted (the logos are then on disk, as on any start after the first).
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/config" XDG_CACHE_HOME="$scratch/home/cache"
export XDG_DATA_HOME="$scratch/home/data" XDG_RUNTIME_DIR="$scratch/home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

now_us() { local t=${EPOCHREALTIME/./}; echo "$t"; }

# run NAME COMMAND...: starts the command, grabs the screen until SETTLE
# seconds have passed, then ends it. Writes NAME.times (grab index and the
# microseconds from the start to the end of that grab).
run() {
  local name=$1; shift
  local dir="$scratch/$name"
  mkdir -p "$dir"
  local start; start=$(now_us)
  "$@" >"$dir/log" 2>&1 &
  local pid=$!
  local i=0 t
  : >"$dir/times"
  while :; do
    # A grab can fail while the window is being mapped; it is left out.
    if xwd -root -silent >"$dir/$i.xwd" 2>/dev/null; then
      t=$(now_us)
      echo "$i $((t - start))" >>"$dir/times"
      i=$((i + 1))
    else
      t=$(now_us)
    fi
    [ $((t - start)) -ge $((settle * 1000000)) ] && break
  done
  # A run that ended by itself measured nothing: stop here and show why.
  if ! kill "$pid" 2>/dev/null; then
    local status=0
    wait "$pid" || status=$?
    echo "$name ended by itself (exit status $status) before it was stopped:" >&2
    head -n 20 "$dir/log" >&2
    exit 1
  fi
  wait "$pid" 2>/dev/null || true
  sleep 0.3
}

# first NAME GEOMETRY: microseconds to the first grab whose GEOMETRY area
# equals the last grab's (ImageMagick crop geometry). Pixels whose colours lie
# within 2 % of each other (ImageMagick's -fuzz, a distance over the three
# channels) count as equal: a text's anti-aliased edge can be drawn one level
# lighter or darker once the glyph atlas it samples from has grown, which is
# no change anybody sees; a row, a logo or a text not yet drawn differs by far
# more. (ImageMagick 6 prints the count of differing pixels as a plain "0".)
first() {
  local dir="$scratch/$1" geometry=$2 last i t differ
  last=$(tail -n 1 "$dir/times" | cut -d' ' -f1)
  convert "$dir/$last.xwd" -crop "$geometry" +repage "$dir/settled.ppm"
  while read -r i t; do
    convert "$dir/$i.xwd" -crop "$geometry" +repage "$dir/grab.ppm"
    differ=$(compare -metric AE -fuzz 2% "$dir/grab.ppm" "$dir/settled.ppm" null: 2>&1 || true)
    if [ "$differ" = 0 ]; then
      echo "$t"
      return
    fi
  done <"$dir/times"
}

median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# The window is centred: 1200 x 600 at (40, 60). The channel list fills the
# sidebar under its header and above its footer.
list_area=260x380+60+200
bare_area=1200x600+0+0

run warmup "$build/src/telvanto"
for r in $(seq "$runs"); do
  run "bare$r" "$qml" "$here/bare-window.qml"
  run "telvanto$r" "$build/src/telvanto"
done

echo "== launch: start to the list drawn, beside a bare Qt Quick window ($runs runs each, ms) =="
: >"$scratch/bare.ms"; : >"$scratch/telvanto.ms"; : >"$scratch/ratio"
for r in $(seq "$runs"); do
  b=$(first "bare$r" "$bare_area"); p=$(first "telvanto$r" "$list_area")
  echo "$((b / 1000))" >>"$scratch/bare.ms"; echo "$((p / 1000))" >>"$scratch/telvanto.ms"
  awk -v p="$p" -v b="$b" 'BEGIN {printf "%.2f\n", p / b}' >>"$scratch/ratio"
  printf 'run %d: bare window %5d ms, Telvanto %5d ms\n' "$r" "$((b / 1000))" "$((p / 1000))"
done
printf 'median: bare window %d ms, Telvanto %d ms; ratio of medians %.2f (median of the ratios per run %s)\n' \
  "$(median <"$scratch/bare.ms")" "$(median <"$scratch/telvanto.ms")" \
  "$(awk -v p="$(median <"$scratch/telvanto.ms")" -v b="$(median <"$scratch/bare.ms")" 'BEGIN {print p / b}')" \
  "$(median <"$scratch/ratio")"
