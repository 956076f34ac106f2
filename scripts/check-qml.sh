#!/usr/bin/env bash
# Runs qmllint over the views (the telvanto_app_qmllint target that the QML
# module generates) and fails on any warning or note it prints.
#   scripts/check-qml.sh [build folder]   (default: build, configured already)
# A line the linter misreads carries "// qmllint disable <category>" with the
# reason beside it; docs/ARCHITECTURE.md lists the cases.
set -uo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
[ -f "$build/CMakeCache.txt" ] || { echo "$build is not a configured build folder"; exit 2; }

out=$(cmake --build "$build" --target telvanto_app_qmllint 2>&1)
status=$?
findings=$(grep -E '^(Warning|Info|Error):' <<<"$out")
if [ $status -ne 0 ] || [ -n "$findings" ]; then
  # The linter's own lines, not the build tool's command echo.
  grep -vE '^\[[0-9]+/[0-9]+\]|^FAILED:|^cd .*qmllint|^ninja:' <<<"$out"
  echo "qmllint: the views have findings (status $status)"
  exit 1
fi
echo "qmllint: no findings"
