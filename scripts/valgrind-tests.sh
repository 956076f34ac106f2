#!/usr/bin/env bash
# Runs the tests that load no libmpv under valgrind's memcheck (valgrind 3.19
# stops with an illegal instruction in libhwy, which libmpv pulls in).
# Usage: scripts/valgrind-tests.sh BUILD_DIR [TEST...]
# Fails when a test fails or valgrind reports an error or a definite leak.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR [TEST...]}" && pwd)
shift
tests=("$@")
[ ${#tests[@]} -gt 0 ] || tests=(tst_cache_pruning tst_playlist_item tst_m3u_parser tst_playlist_loader tst_backend
                                tst_remote_config_notices tst_catalogue tst_favorites_history tst_programme_guide)
logs="$build/valgrind"
mkdir -p "$logs"

# Rows left to the other runs ("test function [row]"), each for its reason:
# - 200 kills of native child processes: only the parent's reads would be
#   checked, and memcheck stretches them to minutes.
# - 14 MB through the in-process TLS server: memcheck slows its encryption
#   so much that the loader's 5-second deadline for the answer's head can
#   pass when the machine is busy.
# - The row that shows the test's allocation watch catching Qt's own 46 GB
#   request: the watch replaces malloc, and memcheck replaces it in turn.
# - 257 MB of guide streamed to reach its size limit: memcheck stretches it
#   past the guide's time limit, which would then end it first.
skipped=(
  "tst_favorites_history killedWhileSavingLeavesOldOrNew"
  "tst_favorites_history unreadableValuesReadAsEmptyAndAreCopiedAsideOnSave binary variant with a huge count"
  "tst_playlist_loader largeAnswerArrivesWhole TLS"
  "tst_programme_guide cacheRefusesAGuideTooLarge"
)

for t in "${tests[@]}"; do
  if ldd "$build/tests/$t" | grep -q libmpv; then
    echo "$t loads libmpv: valgrind cannot run it" >&2
    exit 1
  fi
done

run() {
  local t=$1 start=$SECONDS
  # The rows to run, as QtTest's "function:row" arguments, minus the skipped.
  local -a rows=()
  local class function tag entry skip
  while read -r class function tag; do
    skip=0
    for entry in "${skipped[@]}"; do
      [ "$entry" = "$t $function${tag:+ $tag}" ] || [ "$entry" = "$t $function" ] && skip=1
    done
    [ $skip -eq 1 ] || rows+=("$function${tag:+:$tag}")
  done < <("$build/tests/$t" -datatags)
  # PCRE2's compiled matchers (behind QDir's name filters) read whole aligned
  # blocks past a string's end and drop what lies there: memcheck flags the
  # branch. Its interpreter gives the same answers and is checked fully.
  QT_ENABLE_REGEXP_JIT=0 valgrind --tool=memcheck --error-exitcode=1 \
    --leak-check=full --errors-for-leak-kinds=definite --show-leak-kinds=definite \
    --num-callers=40 --suppressions="$here/valgrind.supp" --log-file="$logs/$t.log" \
    "$build/tests/$t" "${rows[@]}" >"$logs/$t.out" 2>&1
  local rc=$?
  if [ $rc -eq 0 ]; then
    echo "PASS $t ($((SECONDS - start)) s)"
  else
    echo "FAIL $t ($((SECONDS - start)) s, exit $rc): $logs/$t.log, $logs/$t.out"
    grep -E "^(FAIL|XPASS|QFATAL)" -A2 "$logs/$t.out" | head -n 40
    grep -A 30 -m 3 -E "Invalid|uninitialised|unaddressable|definitely lost in" "$logs/$t.log"
  fi
  return $rc
}
export -f run
export build logs here
export SKIPPED="$(printf '%s\n' "${skipped[@]}")"

# Two at a time: the machine's cores.
printf '%s\n' "${tests[@]}" | xargs -P 2 -I{} bash -c 'mapfile -t skipped <<<"$SKIPPED"; run {}'
