#!/usr/bin/env bash
# Installs the Debian 12 packages that building, running and testing Parlane need.
# Runs apt only when something is missing. Needs root.
#   deps.sh build   what building and running the program needs
#   deps.sh test    that, plus what the test suite needs
set -euo pipefail

build_pkgs=(
    cmake ninja-build g++ pkg-config file dpkg-dev librsvg2-bin
    qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6
    libcanberra-dev sound-theme-freedesktop
    libavahi-client-dev libavahi-glib-dev libglib2.0-dev
    libsmbclient-dev
    fonts-dejavu-core
)
test_pkgs=(
    clang-format iproute2 dbus avahi-daemon avahi-utils samba smbclient wsdd
    xvfb xauth x11-utils xdotool xclip imagemagick trayer jwm
    at-spi2-core python3-gi gir1.2-atspi-2.0
    desktop-file-utils appstream
)

want=("${build_pkgs[@]}")
[ "${1:-build}" = test ] && want+=("${test_pkgs[@]}")

missing=()
for p in "${want[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}. Run this as root to install them." >&2
    exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=600 update -qq
apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
