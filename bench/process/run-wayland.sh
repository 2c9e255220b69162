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

source "$repository/bench/prepare.sh"
bench_prepare wayland-bench "--seconds|--warm-up" tavelin-wl-window tavelin-wl-input -- "$@"
export TAVELIN_WL_WINDOW=$build/bin/tavelin-wl-window
export TAVELIN_WL_INPUT=$build/bin/tavelin-wl-input
export PYTHONPATH=$repository/bench/process:$repository/tests/wayland:$PYTHONPATH
exec python3 "$repository/bench/process/wayland_bench.py" "${options[@]}"
