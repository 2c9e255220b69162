#!/usr/bin/env bash
# Launch to the first camera picture on screen, the program beside a reference GStreamer
# pipeline, with the test plugin's camera, a PipeWire camera and the same camera through the
# desktop's camera portal (see launch_bench.py).
#
#   bench/process/launch.sh [--build DIR] [--runs N] [--cameras plugin,pipewire,portal]
set -euo pipefail
repository=$(cd "$(dirname "$0")/../.." && pwd)

build=$repository/build
options=()
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build=$2; shift 2 ;;
        --runs | --cameras) options+=("$1" "$2"); shift 2 ;;
        *) echo "usage: $0 [--build DIR] [--runs N] [--cameras LIST]" >&2; exit 2 ;;
    esac
done
build=$(realpath "$build")

cmake --build "$build" --target tavelin gsttavelinvcam tavelin-e2e-probe tavelin-e2e-x11 \
    >/dev/null
export TAVELIN_E2E_PROGRAM=$build/bin/tavelin
export TAVELIN_E2E_PROBE=$build/bin/tavelin-e2e-probe
export TAVELIN_E2E_X11=$build/bin/tavelin-e2e-x11
export TAVELIN_VCAM_PLUGIN_DIR=$build/tests/camera_gst/gst-plugins
export TAVELIN_E2E_GST_REGISTRY=$build/gst-registry-launch-bench.bin
export PYTHONPATH=$repository/tests/e2e:$repository/tests/e2e_camera:$repository/tests/portal
export PYTHONDONTWRITEBYTECODE=1
# The portal rig needs the distribution's own interpreter, for its GObject bindings.
exec /usr/bin/python3 "$repository/bench/process/launch_bench.py" "${options[@]}"
