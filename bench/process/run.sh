#!/usr/bin/env bash
# The whole program's CPU use and peak memory beside a reference GStreamer pipeline that shows
# the same mirrored camera video full screen, each on a virtual 1920x1080 desktop with a 1280x720,
# 30 fps test camera, measured side by side in one run (see process_bench.py).
#
#   bench/process/run.sh [--build DIR] [--seconds N] [--warm-up S]
#
# --build DIR: a configured build directory (default: the repository's build); the program, the
#   test camera's plugin and the end-to-end tests' X11 tools are brought up to date there.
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
    >/dev/null
export TAVELIN_E2E_PROGRAM=$build/bin/tavelin
export TAVELIN_E2E_PROBE=$build/bin/tavelin-e2e-probe
export TAVELIN_E2E_X11=$build/bin/tavelin-e2e-x11
export TAVELIN_VCAM_PLUGIN_DIR=$build/tests/camera_gst/gst-plugins
export TAVELIN_E2E_GST_REGISTRY=$build/gst-registry-process-bench.bin
export PYTHONPATH=$repository/tests/e2e:$repository/tests/e2e_camera
export PYTHONDONTWRITEBYTECODE=1
exec python3 "$repository/bench/process/process_bench.py" "${options[@]}"
