#!/usr/bin/env bash
# Starts the loopback demo servers and the program pointed at them.
# Nothing leaves 127.0.0.1.
set -euo pipefail
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
corpus=${TELVANTO_CORPUS:-$build/corpus} # unpacked there by the build
media="$build/demo-media"
"$here/make-media.sh" "$media"
log=$(mktemp)
"$build/demo/telvanto-demo-server" --corpus "$corpus" --media "$(cd "$media" && pwd)" \
  --port "${DEMO_PORT:-8765}" --backend-port "${DEMO_BACKEND_PORT:-8766}" \
  --version "${DEMO_VALID_VERSIONS:-1.0.0}" >"$log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true; rm -f "$log"' EXIT
for _ in $(seq 300); do grep -q '^export' "$log" && break; sleep 0.1; done
eval "$(grep '^export' "$log")"
export TELVANTO_PLAYLIST_BASE_URL=$(sed -n 's/^TELVANTO_PLAYLIST_BASE_URL=//p' "$log")
export TELVANTO_DEFAULT_SITE_URL=https://kesmor.dev TELVANTO_FEEDBACK_ENDPOINT=http://127.0.0.1:9/feedback
echo "Demo: playlists at $TELVANTO_PLAYLIST_BASE_URL, backend at $TELVANTO_APPWRITE_ENDPOINT"
"$build/src/telvanto"
