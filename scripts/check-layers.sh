#!/usr/bin/env bash
# Checks that the folders of src/ include one way (docs/ARCHITECTURE.md,
# "Layers"): every #include of a file of ours is resolved to the folder that
# holds it, and must be the including file's own folder or one it may use.
# A bare name ("media_player.h") counts as the folder it is found in when the
# including folder has no such file, since the application library adds each
# folder to the include path. A folder missing from the table fails.
set -euo pipefail
cd "$(dirname "$0")/../src"

declare -A uses=(
  [base]=""
  [models]="base"
  [playlist]="models base"
  [catalogue]="playlist models base"
  [backend]="models base"
  [player]="base"
  [platform]="models base"
  [themes]=""
  [controllers]="platform player catalogue playlist backend models base"
  [app]="controllers platform player themes catalogue playlist backend models base"
)

status=0
for dir in */; do
  dir=${dir%/}
  [ "$dir" = qml ] && continue
  if [ -z "${uses[$dir]+set}" ]; then
    echo "src/$dir: a folder the layer table in scripts/check-layers.sh does not name"
    status=1
  fi
done

while IFS=: read -r file line text; do
  from=${file%%/*}
  [ -n "${uses[$from]+set}" ] || continue
  [[ $text =~ include[[:space:]]*[\<\"]([^\"\>]+) ]] || continue
  name=${BASH_REMATCH[1]}
  [[ $name == ../* ]] && name=$(realpath -m --relative-to=. "$(dirname "$file")/$name")
  to=
  if [[ $name == */* ]]; then
    first=${name%%/*}
    [ -n "${uses[$first]+set}" ] && to=$first
  elif [ ! -e "$from/$name" ]; then
    for candidate in "${!uses[@]}"; do
      [ -e "$candidate/$name" ] && to=$candidate && break
    done
  fi
  [ -z "$to" ] || [ "$to" = "$from" ] && continue
  if [[ " ${uses[$from]} " != *" $to "* ]]; then
    echo "src/$file:$line: $from/ includes $to/ ($name)"
    status=1
  fi
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' --include='*.h' --include='*.cpp' -- */)

[ $status -eq 0 ] && echo "the folders of src/ include one way"
exit $status
