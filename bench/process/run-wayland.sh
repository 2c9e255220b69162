#!/usr/bin/env bash
# The program's CPU use and peak memory on a Wayland compositor with layer shell (headless sway)
# beside the same on X11 (Xvfb, picom), each with a 1280x720, 30 fps test camera of its own,
# measured side by side in one run (see wayland_bench.py). As root.
#
#   bench/process/run-wayland.sh [--build DIR] [--seconds N] [--warm-up S]
#
# --build DIR: a configured build directory (default: the repository's build); the program, the
#   test camera's plugin and the end-to-end tests' tools are brought up to date there.
set -euo pipefail
repository=$(cd "$(dirname "$0")/../.." && pwd)

build=$repository/build
options=()
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --seconds | --warm-up) options+=("$1" "$2"); shift 2 ;;
        *) echo "usage: $0 [--build DIR] [--seconds N] [--warm-up S]" >&2; exit 2 ;;
    esac
done
build=$(realpath "$build")

cmake --build "$build" --target tavelin gsttavelinvcam tavelin-e2e-probe tavelin-e2e-x11 \
    tavelin-wl-window tavelin-wl-input >/dev/null
export TAVELIN_E2E_PROGRAM=$build/bin/tavelin
export TAVELIN_E2E_PROBE=$build/bin/tavelin-e2e-probe
export TAVELIN_E2E_X11=$build/bin/tavelin-e2e-x11
export TAVELIN_WL_WINDOW=$build/bin/tavelin-wl-window
export TAVELIN_WL_INPUT=$build/bin/tavelin-wl-input
export TAVELIN_VCAM_PLUGIN_DIR=$build/tests/camera_gst/gst-plugins
export TAVELIN_E2E_GST_REGISTRY=$build/gst-registry-wayland-bench.bin
export PYTHONPATH=$repository/bench/process:$repository/tests/wayland:$repository/tests/e2e:$repository/tests/e2e_camera
export PYTHONDONTWRITEBYTECODE=1
exec python3 "$repository/bench/process/wayland_bench.py" "${options[@]}"
