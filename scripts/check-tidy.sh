#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over the program's sources,
# using the compile commands of a configured and built tree (moc's output
# must exist). Fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -f "$build/compile_commands.json" ] || { echo "no $build/compile_commands.json: configure and build first"; exit 1; }
run-clang-tidy -p "$build" -quiet -j "${JOBS:-2}" \
  "$PWD/src/(app|backend|base|catalogue|controllers|models|platform|player|playlist|themes)/[^/]*\.cpp$" \
  > "$build/clang-tidy.log" 2>&1 || true
if grep -E "(warning|error): " "$build/clang-tidy.log" | grep -v "^Suppressed\|warnings generated"; then
  echo "clang-tidy: findings above ($build/clang-tidy.log)"
  exit 1
fi
echo "clang-tidy: no findings"
