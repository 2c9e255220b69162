#!/usr/bin/env bash
# Shows what Tavelin does on a machine without a desktop: a virtual display (Xvfb, 1920x1080)
# with a compositing manager (picom), a tray (trayer), a terminal and a calculator to work in,
# and a virtual camera that films a moving person whose shirt reads "MIRROR" only in a mirror.
# Runs the real program, saves two screenshots (the overlay at its default 12 %, and the tray
# menu open) and prints their paths. Everything it starts is stopped by its process id before it
# returns.
#
#   scripts/demo.sh [--build DIR] [--output-dir DIR]
#
# --build DIR: a configured build directory (default: the repository's build); the program, the
#   virtual camera's plugin and the end-to-end tests' X11 query tool are brought up to date there.
# --output-dir DIR: where the screenshots go (default: /tmp).
#
# The program's diagnostic lines go to standard error, the screenshots' paths and what they show
# to standard output. The virtual desktop is a session of its own (fresh HOME and XDG directories,
# a private session bus): the program meets none of the user's files, bus or portals.
set -euo pipefail
repository=$(cd "$(dirname "$0")/.." && pwd)

build=$repository/build
output_dir=/tmp
inside=no
in_session=no
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --output-dir) output_dir=$2; shift 2 ;;
        # The later stages, run by this script itself: the desktop inside its own session, and
        # the program inside the virtual camera's environment.
        --inside-session) in_session=yes; shift ;;
        --inside-camera) inside=yes; shift ;;
        *) echo "usage: $0 [--build DIR] [--output-dir DIR]" >&2; exit 2 ;;
    esac
done
overlay_shot=$output_dir/tavelin-demo-overlay.png
menu_shot=$output_dir/tavelin-demo-menu.png

pids=()
stop_all() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
}
trap stop_all EXIT

wait_for() {
    local what=$1 tries=0
    shift
    until "$@"; do
        tries=$((tries + 1))
        [ $tries -le 200 ] || { echo "$what did not happen" >&2; exit 1; }
        sleep 0.05
    done
}

# "ID PID VIEWABLE OVERRIDE X Y WIDTH HEIGHT TYPE" of the program's mapped windows.
program_windows() {
    "$build/bin/tavelin-e2e-x11" windows | awk -v pid="$1" '$2 == pid && $3 == 1'
}

if [ $inside = yes ]; then
    log=$(mktemp /tmp/tavelin-demo-log-XXXXXX)
    # The program's lines go to standard error once it has stopped, whether the demo worked or not.
    trap 'stop_all; cat "$log" >&2; rm -f "$log"' EXIT
    "$build/bin/tavelin" 2>"$log" &
    program=$!
    pids+=($program)
    overlay_shown() { grep -q "S0 sync on=true" "$log" && grep -q "S1 sync done" "$log"; }
    wait_for "the overlay" overlay_shown
    # A few frames of the moving picture reach the screen.
    sleep 1.5
    import -window root "$overlay_shot"

    tray_icon() { program_windows $program | awk '$7 <= 64 && $8 <= 64' | head -n1; }
    tray_icon_shown() { [ -n "$(tray_icon)" ]; }
    wait_for "the tray icon" tray_icon_shown
    read -r _ _ _ _ x y width height _ <<<"$(tray_icon)"
    xdotool mousemove $((x + width / 2)) $((y + height / 2)) click 1
    menu_open() { [ -n "$(program_windows $program | awk '$4 == 1 && $8 > 64 && $7 < 400')" ]; }
    wait_for "the tray menu" menu_open
    sleep 0.3
    import -window root "$menu_shot"
    kill -0 $program || { echo "Tavelin ended early" >&2; exit 1; }
    exit 0
fi

for tool in Xvfb picom trayer xterm xcalc xwininfo xdotool import gst-launch-1.0; do
    command -v "$tool" >/dev/null ||
        { echo "$tool is missing: run scripts/install-deps.sh" >&2; exit 1; }
done
build=$(realpath "$build")
mkdir -p "$output_dir"
output_dir=$(realpath "$output_dir")
overlay_shot=$output_dir/tavelin-demo-overlay.png
menu_shot=$output_dir/tavelin-demo-menu.png
cd "$repository"
if [ $in_session = no ]; then
    cmake --build "$build" --target tavelin gsttavelinvcam tavelin-e2e-x11 >/dev/null
    exec python3 "$repository/tests/session/private_session.py" "$repository/scripts/demo.sh" \
        --inside-session --build "$build" --output-dir "$output_dir"
fi

owned() { [ "$("$build/bin/tavelin-e2e-x11" owner "$1")" != 0 ]; }
viewable() { xwininfo -name "$1" 2>/dev/null | grep -q IsViewable; }

# Xvfb picks a free display number and writes it to descriptor 3 once it accepts clients.
display_file=$(mktemp /tmp/tavelin-demo-display-XXXXXX)
Xvfb -displayfd 3 -screen 0 1920x1080x24 +extension Composite +extension RANDR -nolisten tcp \
    3>"$display_file" >/dev/null 2>&1 &
pids+=($!)
wait_for "Xvfb" test -s "$display_file"
export DISPLAY=":$(head -n1 "$display_file")"
rm -f "$display_file"

# The program looks for the compositor and the tray as it starts: both come first.
picom --backend xrender --config /dev/null --no-fading-openclose >/dev/null 2>&1 &
pids+=($!)
wait_for "picom" owned _NET_WM_CM_S0
# Windows to work in beneath the overlay. Without a window manager the window mapped last is on
# top, so they are mapped before the tray.
xterm -title "Terminal" -geometry 100x34+60+120 -fa "DejaVu Sans Mono" -fs 12 -bg '#fdf6e3' \
    -fg '#33302a' -e sh -c "cd '$repository' && printf '\$ head -n 24 README.md\n' &&
        head -n 24 README.md && exec sleep 600" >/dev/null 2>&1 &
pids+=($!)
xcalc -geometry 330x460+1260+260 >/dev/null 2>&1 &
pids+=($!)
wait_for "the terminal" viewable Terminal
wait_for "the calculator" viewable Calculator
trayer --edge top --align right --widthtype request --height 24 --tint 0xd0d0d0 \
    --transparent false >/dev/null 2>&1 &
pids+=($!)
wait_for "trayer" owned _NET_SYSTEM_TRAY_S0

TAVELIN_VCAM_PICTURE=face tests/camera_gst/with-virtual-camera.sh \
    --plugins "$build/tests/camera_gst/gst-plugins" -- \
    "$repository/scripts/demo.sh" --inside-camera --build "$build" --output-dir "$output_dir"
echo "$overlay_shot"
echo "$menu_shot"
echo "The first shows Tavelin's mirrored camera picture at 12 % over the terminal and the" \
    "calculator (the shirt's text reads right because the picture is mirrored), the second" \
    "the tray menu with its toggle, opacity slider and Quit."
