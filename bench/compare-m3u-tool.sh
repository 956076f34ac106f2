#!/usr/bin/env bash
# Compares two builds of the playlist tool on every corpus playlist, every
# edge-case file, and the corpus playlists with lone-CR and CRLF line ends:
# standard output, standard error and exit code of each mode must be
# byte-identical. For changes that should not change what the tool prints.
#   bench/compare-m3u-tool.sh OLD_TOOL NEW_TOOL [CORPUS]
set -euo pipefail
old=$1 new=$2
corpus=$(cd "${3:-build/corpus}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/m3u-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT
files=("$corpus"/*.m3u "$corpus"/edge/*)
for f in "$corpus"/*.m3u; do
  base=$(basename "$f" .m3u)
  tr '\n' '\r' <"$f" >"$work/$base.cr.m3u"
  sed 's/$/\r/' "$f" >"$work/$base.crlf.m3u"
  files+=("$work/$base.cr.m3u" "$work/$base.crlf.m3u")
done
files+=("$work/absent.m3u") # a file that cannot be opened
compared=0 differ=0
for f in "${files[@]}"; do
  for mode in "" --count --options; do
    for tool in old new; do
      status=0
      "${!tool}" $mode "$f" >"$work/$tool.out" 2>"$work/$tool.err" || status=$?
      echo "$status" >"$work/$tool.status"
    done
    compared=$((compared + 1))
    for part in out err status; do
      if ! cmp -s "$work/old.$part" "$work/new.$part"; then
        echo "differs: ${mode:-records} $(basename "$f") ($part)"
        differ=$((differ + 1))
        break
      fi
    done
  done
done
echo "$compared runs compared, $differ differ"
[ "$differ" -eq 0 ]
