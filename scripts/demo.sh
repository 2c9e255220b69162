#!/usr/bin/env bash
# Shows Tavelin on a machine without a desktop: starts a virtual display (Xvfb, 1920x1080) with
# a compositing manager (picom), a tray (trayer), an application window and a virtual camera
# (live SMPTE bars), runs the real program for a few seconds, saves a screenshot of the whole
# screen and prints its path. Everything it starts is stopped by its process id before it
# returns.
#
#   scripts/demo.sh [--build DIR] [--seconds N] [--output FILE]
#
# --build DIR: a configured build directory (default: the repository's build); the program, the
#   virtual camera's plugin and the end-to-end tests' X11 query tool are brought up to date there.
# --seconds N: how long the program runs before the screenshot (default: 5).
# --output FILE: the screenshot, PNG (default: /tmp/tavelin-demo.png).
#
# The program's diagnostic lines go to standard error, the screenshot's path alone to standard
# output.
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd)

build=$repository/build
seconds=5
output=/tmp/tavelin-demo.png
inside=no
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --seconds) seconds=$2; shift 2 ;;
        --output) output=$2; shift 2 ;;
        # The second half, run by this script itself inside the virtual camera's environment.
        --inside-camera) inside=yes; shift ;;
        *) echo "usage: $0 [--build DIR] [--seconds N] [--output FILE]" >&2; exit 2 ;;
    esac
done

pids=()
stop_all() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
}
trap stop_all EXIT

if [ $inside = yes ]; then
    "$build/bin/tavelin" &
    pids+=($!)
    sleep "$seconds"
    kill -0 "${pids[0]}" || { echo "Tavelin ended early" >&2; exit 1; }
    import -window root "$output"
    exit 0
fi

for tool in Xvfb picom trayer xmessage xwininfo import gst-launch-1.0; do
    command -v "$tool" >/dev/null ||
        { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done
build=$(realpath "$build")
output=$(realpath "$output")
cd "$repository"
cmake --build "$build" --target tavelin gsttavelinvcam tavelin-e2e-x11 >/dev/null

await_owner() {
    local what=$1 selection=$2 tries=0
    until [ "$("$build/bin/tavelin-e2e-x11" owner "$selection")" != 0 ]; do
        tries=$((tries + 1))
        [ $tries -le 200 ] || { echo "$what did not start" >&2; exit 1; }
        sleep 0.05
    done
}

# Xvfb picks a free display number and writes it to descriptor 3 once it accepts clients.
display_file=$(mktemp /tmp/tavelin-demo-display-XXXXXX)
Xvfb -displayfd 3 -screen 0 1920x1080x24 +extension Composite +extension RANDR -nolisten tcp \
    3>"$display_file" >/dev/null 2>&1 &
pids+=($!)
tries=0
until [ "$(wc -l <"$display_file")" -ge 1 ]; do
    tries=$((tries + 1))
    [ $tries -le 200 ] || { echo "Xvfb did not start" >&2; exit 1; }
    sleep 0.05
done
display=$(head -n1 "$display_file")
export DISPLAY=":$display"
rm -f "$display_file"
# The program takes this virtual screen for its desktop, whatever session runs the script.
unset WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM XAUTHORITY

# The program looks for the compositor and the tray as it starts: both come first.
picom --backend xrender --config /dev/null --no-fading-openclose >/dev/null 2>&1 &
pids+=($!)
await_owner picom _NET_WM_CM_S0
# An application window filling the screen beneath the overlay. Without a window manager the
# window mapped last is on top, so it is mapped before the tray.
xmessage -title "Tavelin demo" -geometry 1920x1080+0+0 -bg '#28508f' -fg white -buttons "" \
    "An application window beneath Tavelin's overlay" >/dev/null 2>&1 &
pids+=($!)
tries=0
until xwininfo -name "Tavelin demo" 2>/dev/null | grep -q IsViewable; do
    tries=$((tries + 1))
    [ $tries -le 200 ] || { echo "the window beneath did not appear" >&2; exit 1; }
    sleep 0.05
done
trayer --edge top --align right --widthtype request --height 24 --tint 0xd0d0d0 \
    --transparent false >/dev/null 2>&1 &
pids+=($!)
await_owner trayer _NET_SYSTEM_TRAY_S0

tests/camera_gst/with-virtual-camera.sh --plugins "$build/tests/camera_gst/gst-plugins" -- \
    "$repository/scripts/demo.sh" --inside-camera --build "$build" --seconds "$seconds" \
    --output "$output"
echo "$output"
