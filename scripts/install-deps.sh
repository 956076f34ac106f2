#!/usr/bin/env bash
# Installs the Debian packages needed to build and run Telvanto; with --test
# also the tools the tests, the demo and the benchmarks use.
# Asks apt only for what is missing, so a second run costs nothing.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6opengl6-dev qt6-declarative-dev
  qt6-declarative-dev-tools qt6-svg-dev libmpv-dev qcoro-qt6-dev nlohmann-json3-dev zlib1g-dev
  libsqlite3-dev
  # the translation template (lupdate)
  qt6-l10n-tools qt6-tools-dev
  qtkeychain-qt6-dev
  # run
  qt6-qpa-plugins qt6-wayland libqt6svg6 qml6-module-qtqml qml6-module-qtqml-models qml6-module-qtqml-workerscript
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtquick-dialogs
  libgl1-mesa-dri libglx-mesa0 libegl-mesa0 libegl1 fonts-dejavu-core
  fonts-material-design-icons-iconfont fonts-font-awesome xdg-utils
  # channel names in every script: Chinese, Japanese, Korean, Arabic, Hebrew, Indic, Thai, emoji
  fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji
)
if [ "${1:-}" = --test ]; then
  packages+=(
    # tests, demo, benchmarks and screenshots
    xvfb xauth xdotool imagemagick ffmpeg mpv openssl python3 dbus-x11 dbus-daemon
    # the accessibility test: the AT-SPI bus launcher and registry
    at-spi2-core
    # the secret store's test: a real Secret Service on the private bus
    gnome-keyring
    # the launch benchmark: Qt's own qml runtime as the yardstick, screen grabs
    qml-qt6 x11-apps
    # memory checks of the tests that load no libmpv
    valgrind
    # fuzz harnesses (make fuzz)
    clang libclang-rt-14-dev
    # the Wayland test: a headless compositor of its own
    weston
    # the package test (desktop entry, metainfo, the window's properties) and the format check
    desktop-file-utils appstream x11-utils clang-format
    # the static checks of .clang-tidy (scripts/check-tidy.sh)
    clang-tidy
  )
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then SUDO=(); else SUDO=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
