#!/usr/bin/env bash
# The real program for ten minutes (or --seconds N) on a virtual desktop with a test camera,
# toggled by the hot key and hidden by another application's use of the camera over and over;
# its memory, descriptors and threads at the start and the end (see soak_bench.py).
#
#   bench/soak/run.sh [--build DIR] [--seconds N] [--warm-up S]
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
export TAVELIN_E2E_GST_REGISTRY=$build/gst-registry-soak-bench.bin
export PYTHONPATH=$repository/tests/e2e:$repository/tests/e2e_camera
export PYTHONDONTWRITEBYTECODE=1
exec python3 "$repository/bench/soak/soak_bench.py" "${options[@]}"
