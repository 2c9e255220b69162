#!/usr/bin/env bash
# The whole program's CPU use and peak memory beside a reference GStreamer pipeline that shows
# the same mirrored camera video, each on a virtual 1920x1080 desktop with a 1280x720, 30 fps test
# camera, measured side by side in one run: a YUY2 camera, then an MJPEG one (see
# process_bench.py).
#
#   bench/process/run.sh [--build DIR] [--seconds N] [--warm-up S]
#
# --build DIR: a configured build directory (default: the repository's build); the program, the
#   test camera's plugin and the end-to-end tests' X11 tools are brought up to date there.
set -euo pipefail
repository=$(cd "$(dirname "$0")/../.." && pwd)

source "$repository/bench/prepare.sh"
bench_prepare process-bench "--seconds|--warm-up" -- "$@"
exec python3 "$repository/bench/process/process_bench.py" "${options[@]}"
