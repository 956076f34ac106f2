#!/usr/bin/env bash
# Checks that the C++ sources follow .clang-format: lists every file that
# clang-format would change and exits non-zero when there is one.
#   scripts/check-format.sh         check (CI)
#   scripts/check-format.sh --fix   rewrite the files that differ in place
# clang-format 14 (Debian 12) is the reference: other versions format a few
# constructs differently.
set -euo pipefail
cd "$(dirname "$0")/.."

fmt=$(command -v clang-format-14 || command -v clang-format || true)
[ -n "$fmt" ] || { echo "clang-format is not installed (scripts/install-deps.sh --test)"; exit 2; }

mapfile -t files < <(git ls-files -- '*.cpp' '*.h' | grep -E '^(src|tests|tools|bench|demo|fuzz|data)/')
differ=()
for f in "${files[@]}"; do
  [ -f "$f" ] || continue
  if ! "$fmt" --style=file "$f" | cmp -s - "$f"; then
    differ+=("$f")
  fi
done

if [ "${1:-}" = --fix ]; then
  [ ${#differ[@]} -eq 0 ] || "$fmt" --style=file -i "${differ[@]}"
  echo "reformatted ${#differ[@]} of ${#files[@]} files"
  exit 0
fi
if [ ${#differ[@]} -ne 0 ]; then
  echo "${#differ[@]} of ${#files[@]} files differ from .clang-format (scripts/check-format.sh --fix rewrites them):"
  printf '  %s\n' "${differ[@]}"
  exit 1
fi
echo "all ${#files[@]} files follow .clang-format"
