#!/usr/bin/env bash
# Installs the Debian packages Tavelin needs to build, run and test; does nothing when they are
# all present. Debian 12, as root.
set -euo pipefail

packages=(
    cmake g++ make pkg-config
    libgtest-dev libgmock-dev libbenchmark-dev libpng-dev zlib1g-dev
    qt6-base-dev libxcb1-dev libx11-dev libxcb-shape0-dev
    libxcb-xfixes0-dev libxcb-keysyms1-dev libxext-dev libxrender-dev
    libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base
    gstreamer1.0-plugins-good gstreamer1.0-tools gstreamer1.0-pipewire pipewire wireplumber dbus
    libpipewire-0.3-dev
    xvfb picom trayer xdotool imagemagick x11-utils x11-xserver-utils python3 libglib2.0-bin
    gstreamer1.0-x
    librsvg2-bin
    dpkg-dev
    file
    desktop-file-utils
    appstream
    libcairo2-dev
    xterm
    x11-apps
    x11-xkb-utils
    libglib2.0-dev
    libxkbcommon-dev
    libxcb-xkb-dev
    libxcb-composite0-dev
    libxcb-randr0-dev
    xdg-desktop-portal
    xdg-desktop-portal-dev
    python3-gi
    python3-debian
    libwayland-dev
    libwayland-bin
    wayland-protocols
    sway
    grim
    xwayland
    mutter
    kwin-wayland
    xdg-desktop-portal-kde
    plasma-wayland-protocols
)

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "Missing packages: ${missing[*]}. Install them as root (apt-get install ${missing[*]})." >&2
    exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
