#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Lumivane need.
# Does nothing when they are all present; uses sudo when not run as root.
set -euo pipefail

packages=(
    # build
    cmake g++ ninja-build pkg-config qt6-base-dev qt6-multimedia-dev libbenchmark-dev
    libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
    # the service manager's readiness and watchdog notifications
    libsystemd-dev
    # remote control: WebSockets, OSC (liblo), the embedded HTTP server (libmicrohttpd), the password store
    qt6-websockets-dev liblo-dev libmicrohttpd-dev qtkeychain-qt6-dev
    # test media, headless windows and screenshots (tools/make-screenshot.sh)
    ffmpeg xvfb xauth x11-xserver-utils imagemagick xdotool
    # the web remote page, tested in a headless browser
    chromium
    # checking the install: the desktop entry's validator, the Debian package tools
    desktop-file-utils dpkg-dev
)
# Running: the list the Debian package depends on.
while read -r p; do
    packages+=("$p")
done < <(grep -v -e '^#' -e '^[[:space:]]*$' "$(dirname "$0")/runtime-packages.txt")

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
