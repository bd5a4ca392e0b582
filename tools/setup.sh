#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Lumivane need.
# Does nothing when they are all present; uses sudo when not run as root.
set -euo pipefail

packages=(
    # build
    cmake g++ ninja-build qt6-base-dev qt6-multimedia-dev libbenchmark-dev
    # media back end: Qt Multimedia's default (GStreamer) crashes without plugins-base
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
    # test media, headless windows and screenshots
    ffmpeg xvfb xauth x11-xserver-utils imagemagick
    # fonts for every interface language and the text layers
    fonts-noto-core fonts-noto-cjk fonts-noto-color-emoji fonts-liberation2 fonts-noto-mono fonts-dejavu-core
)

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
