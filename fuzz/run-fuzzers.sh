#!/usr/bin/env bash
# Builds the fuzz harnesses (clang, ASan+UBSan) into build-fuzz, replays the
# inputs kept in fuzz/regressions, then runs each harness for FUZZ_SECONDS
# on one core. Prints executions, speed and coverage per harness; fails when
# any input crashes, hangs or runs out of memory.
#   FUZZ_SECONDS=180  FUZZ_ONLY="cookies stored_lists"  FUZZ_BUILD=build-fuzz  FUZZ_NO_BUILD=1
#   TELVANTO_FUZZ_SKIP_KNOWN=1 passes over faults already reported.
set -uo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-180}
harnesses=(${FUZZ_ONLY:-playlist_body stored_record backend_documents cookies stored_lists xmltv xtream_documents})

# Per harness: the longest input, the dictionary.
declare -A max_len=([playlist_body]=16384 [stored_record]=4096 [backend_documents]=16384
                    [cookies]=4096 [stored_lists]=8192 [xmltv]=16384 [xtream_documents]=16384)
declare -A dict=([playlist_body]=playlist_body.dict [stored_record]=json.dict [backend_documents]=json.dict
                 [cookies]=cookies.dict [stored_lists]=stored_lists.dict [xmltv]=xmltv.dict
                 [xtream_documents]=json.dict)

if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ >/dev/null || exit 1
fi
# FUZZ_NO_BUILD=1 runs what is built (while the build lock is long held).
if [ -z "${FUZZ_NO_BUILD:-}" ]; then
  flock /tmp/telvanto-build.lock nice cmake --build "$build" -j 2 || exit 1
fi

# Common options: a slow input (over 10 s) is a hang; 2 GB is a memory fault.
common=(-timeout=10 -rss_limit_mb=2048 -report_slow_units=2 -print_final_stats=1)
# The cookie and preference harnesses write a file per input: keep it in memory.
[ -w /dev/shm ] && export TMPDIR=${TMPDIR:-/dev/shm}
# A smaller quarantine and no malloc fill: most of a run's time went to
# page faults on fresh quarantined memory.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:quarantine_size_mb=16:max_malloc_fill_size=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

status=0
summary=()
for h in "${harnesses[@]}"; do
  bin="$build/fuzz_$h"
  regressions=("$root"/fuzz/regressions/"$h"/*)
  if [ -e "${regressions[0]}" ]; then
    echo "== $h: replaying ${#regressions[@]} kept inputs"
    if ! nice -n 10 "$bin" "${common[@]}" "${regressions[@]}" >"$build/$h.replay.log" 2>&1; then
      echo "== $h: a kept input still fails (see $build/$h.replay.log)"
      grep -E '^==== check failed|ERROR: (AddressSanitizer|libFuzzer)|runtime error|Running: ' "$build/$h.replay.log" | tail -6
      status=1
      summary+=("$h: kept input fails")
      continue
    fi
  fi
  corpus="$build/corpus/$h"
  artifacts="$build/artifacts/$h"
  mkdir -p "$corpus" "$artifacts"
  echo "== $h: fuzzing for $seconds s"
  nice -n 10 "$bin" "${common[@]}" -max_len="${max_len[$h]}" -dict="$root/fuzz/${dict[$h]}" \
    -max_total_time="$seconds" -artifact_prefix="$artifacts/" "$corpus" "$root/fuzz/seeds/$h" \
    >"$build/$h.log" 2>&1
  rc=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$h.log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$build/$h.log" | tail -1)
  last=$(grep -E '^#[0-9]+' "$build/$h.log" | tail -1)
  cov=$(sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\).*/cov \1 ft \2/p' <<<"$last")
  slow=$(ls "$artifacts" 2>/dev/null | grep -c '^slow-unit-')
  if [ $rc -ne 0 ]; then
    status=1
    echo "== $h: FAILED (exit $rc), see $build/$h.log"
    grep -E '^==== check failed|ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error|^artifact_prefix|Test unit written' "$build/$h.log" | tail -6
  fi
  summary+=("$h: ${execs:-?} runs, ${speed:-?} exec/s, ${cov:-no coverage line}, slow inputs: $slow, exit $rc")
done
echo
printf '%s\n' "${summary[@]}"
exit $status
