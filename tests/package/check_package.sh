#!/usr/bin/env bash
# The Debian package as a user receives it: built by CPack from this build
# tree into a scratch folder, its files and dependencies read back with
# dpkg-deb, its desktop entry and metainfo validated, and the program
# extracted from it (dpkg -x) started with scratch home folders, a private
# session bus and every server address pointing at a closed loopback port,
# until its window is shown.
#   check_package.sh BUILD_DIR VERSION APP_ID "ICON;SIZES"
set -euo pipefail
build=$1 version=$2 app_id=$3
IFS=';' read -r -a sizes <<<"$4"

if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/telvanto-package.XXXXXX")
pid=
cleanup() {
  # The program first: the session bus wrapper ends with it.
  if [ -s "$scratch/program.pid" ]; then kill "$(cat "$scratch/program.pid")" 2>/dev/null || true; fi
  if [ -n "$pid" ]; then wait "$pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# --- the package --------------------------------------------------------------
if ! cpack --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  echo "FAIL: cpack could not build the package"
  exit 1
fi
debs=("$scratch"/out/telvanto_"$version"_*.deb)
[ -f "${debs[0]}" ] || { ls -l "$scratch/out"; echo "FAIL: no telvanto_${version}_*.deb"; exit 1; }
deb=${debs[0]}
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

# Its files, exactly: the program, the tool and its download helper, the
# desktop entry, the metainfo and the icons; nothing from the tests, the
# benchmarks or the build tools.
expected=(./usr/bin/telvanto ./usr/bin/telvanto-m3u ./usr/libexec/telvanto/telvanto-m3u-fetch
          "./usr/share/applications/$app_id.desktop"
          "./usr/share/metainfo/$app_id.metainfo.xml"
          "./usr/share/icons/hicolor/scalable/apps/$app_id.svg")
for s in "${sizes[@]}"; do
  expected+=("./usr/share/icons/hicolor/${s}x${s}/apps/$app_id.png")
done
dpkg-deb -c "$deb" >"$scratch/contents"
actual=$(awk '$1 ~ /^-/ {print $6}' "$scratch/contents" | sort)
if [ "$actual" != "$(printf '%s\n' "${expected[@]}" | sort)" ]; then
  fail "the package's files differ from those intended:"
  diff <(printf '%s\n' "${expected[@]}" | sort) <(echo "$actual") || true
fi
for f in ./usr/bin/telvanto ./usr/bin/telvanto-m3u ./usr/libexec/telvanto/telvanto-m3u-fetch; do
  grep -Eq "^-rwxr-xr-x root/root .* $f\$" "$scratch/contents" || fail "$f is not an executable owned by root"
done

# Fields: the version is the program's; the dependencies hold both what
# dpkg-shlibdeps finds in the binaries and what the program loads unlinked.
[ "$(dpkg-deb -f "$deb" Package)" = telvanto ] || fail "Package: $(dpkg-deb -f "$deb" Package)"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version: $(dpkg-deb -f "$deb" Version), not $version"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture: $(dpkg-deb -f "$deb" Architecture)"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
names=$(tr ',|' '\n\n' <<<"$depends" | sed -E 's/\(.*\)//; s/[[:space:]]//g' | grep -v '^$' | sort -u)
for p in libc6 libstdc++6 libmpv2 libqt6core6 libqt6network6 libqt6quick6 libqt6dbus6 \
         qt6-qpa-plugins libqt6svg6 qml6-module-qtquick-controls qml6-module-qtquick-layouts qml6-module-qtquick-dialogs \
         qml6-module-qtqml-workerscript libgl1-mesa-dri fonts-material-design-icons-iconfont \
         fonts-font-awesome; do
  grep -qx "$p" <<<"$names" || fail "Depends lacks $p"
done
# Test tools and Qt Test are no dependency of the program.
for p in libqt6test6 qml6-module-qttest xvfb xdotool ffmpeg mpv valgrind weston; do
  grep -qx "$p" <<<"$names" && fail "Depends names $p, which only the tests use"
done
# The fonts for channel names in every script and the Wayland platform
# plugin are recommended: the program runs without them.
recommends=$(dpkg-deb -f "$deb" Recommends)
echo "Recommends: $recommends"
for p in fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji qt6-wayland; do
  grep -qw -- "$p" <<<"$recommends" || fail "Recommends lacks $p"
done
# Every dependency is a package this Debian knows (here: one that is installed).
for p in $names; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' \
    || fail "Depends names $p, which is not installed here"
done

# --- the installed tree ---------------------------------------------------------
root=$scratch/root
dpkg -x "$deb" "$root"
desktop=$root/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"
grep -qx "Icon=$app_id" "$desktop" || fail "the desktop entry's icon is not $app_id"
grep -qx "Exec=telvanto %U" "$desktop" || fail "the desktop entry does not start telvanto with the files or addresses it is given"
grep -q "^MimeType=.*audio/x-mpegurl;" "$desktop" || fail "the desktop entry does not open M3U playlists"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" \
  "$root/usr/share/metainfo/$app_id.metainfo.xml" || fail "the metainfo does not launch $app_id.desktop"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/$app_id.metainfo.xml" \
  || fail "the metainfo's release is not $version"
# Each PNG icon has the size of the folder it is in.
for s in "${sizes[@]}"; do
  png=$root/usr/share/icons/hicolor/${s}x${s}/apps/$app_id.png
  got=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8]==b"\x89PNG\r\n\x1a\n" else "not a PNG")' "$png")
  [ "$got" = "${s}x${s}" ] || fail "$png is $got"
done

# The extracted tool finds its download helper: an address nobody answers
# ends in the loader's own error, not in a missing helper.
tool_err=$("$root/usr/bin/telvanto-m3u" --count http://127.0.0.1:1/index.m3u 2>&1 >/dev/null) && fail "the tool read an address nobody answers"
grep -q "An error occurred while loading the playlist." <<<"$tool_err" || fail "the extracted tool did not run its download helper: $tool_err"

# --- the extracted program starts and shows its window ------------------------
home=$scratch/home
mkdir -p "$home"/{config,data,cache,runtime}
chmod 700 "$home/runtime"
closed=http://127.0.0.1:1
env -i PATH=/usr/bin:/bin DISPLAY="$DISPLAY" ${XAUTHORITY:+XAUTHORITY="$XAUTHORITY"} \
  HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" \
  XDG_CACHE_HOME="$home/cache" XDG_RUNTIME_DIR="$home/runtime" \
  TELVANTO_PLAYLIST_BASE_URL=$closed TELVANTO_APPWRITE_ENDPOINT=$closed/v1 \
  TELVANTO_FEEDBACK_ENDPOINT=$closed/feedback TELVANTO_DEFAULT_SITE_URL=$closed \
  TELVANTO_DEFAULT_TELEGRAM_URL=$closed TELVANTO_DEBUG=1 \
  dbus-run-session -- sh -c 'echo $$ >"$0"; exec "$1"' "$scratch/program.pid" \
  "$root/usr/bin/telvanto" >"$scratch/program.log" 2>&1 &
pid=$!
window=
for _ in $(seq 600); do
  if [ -s "$scratch/program.pid" ]; then
    window=$(xdotool search --all --onlyvisible --pid "$(cat "$scratch/program.pid")" --name '^Telvanto$' 2>/dev/null | head -1) || true
    [ -n "$window" ] && break
  fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$window" ]; then
  fail "the extracted program showed no window titled Telvanto; its output:"
  cat "$scratch/program.log"
else
  eval "$(xdotool getwindowgeometry --shell "$window")"
  echo "window $window: ${WIDTH}x${HEIGHT}"
  [ "$WIDTH" -ge 1200 ] && [ "$HEIGHT" -ge 600 ] || fail "the window is ${WIDTH}x${HEIGHT}, under 1200x600"
  class=$(xprop -id "$window" WM_CLASS)
  grep -q '"Telvanto"' <<<"$class" || fail "the window's class is not Telvanto (the desktop entry's StartupWMClass): $class"
  # The window icon compiled into the program, small and large (Qt hands X
  # the sizes up to 128 pixels). It is set once the window has drawn.
  for _ in $(seq 100); do
    icons=$(xprop -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ') || true
    grep -q "Icon (128 x 128)" <<<"$icons" && break
    sleep 0.1
  done
  for s in 16 32 128; do
    grep -q "Icon ($s x $s)" <<<"$icons" || fail "the window has no $s-pixel icon (it has: ${icons:-none})"
  done
fi
# Nothing was written outside the scratch home.
[ -z "$(find "$root" -newer "$deb" -type f)" ] || fail "the program wrote into its installed tree"

[ "$failures" -eq 0 ] && echo "package checks passed" || echo "$failures package checks failed"
[ "$failures" -eq 0 ]
