#!/usr/bin/env bash
# Launch to the first camera picture on screen, the program beside a reference GStreamer
# pipeline, with the test plugin's camera, a PipeWire camera and the same camera through the
# desktop's camera portal (see launch_bench.py).
#
#   bench/process/launch.sh [--build DIR] [--runs N] [--cameras plugin,pipewire,portal]
set -euo pipefail
repository=$(cd "$(dirname "$0")/../.." && pwd)

source "$repository/bench/prepare.sh"
bench_prepare launch-bench "--runs|--cameras" -- "$@"
export PYTHONPATH=$PYTHONPATH:$repository/tests/portal
# The portal rig needs the distribution's own interpreter, for its GObject bindings.
exec /usr/bin/python3 "$repository/bench/process/launch_bench.py" "${options[@]}"
