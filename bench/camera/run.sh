#!/usr/bin/env bash
# The camera's capture path alone beside a reference GStreamer pipeline, each with a 1280x720,
# 30 fps test camera of its own, measured side by side in one run (see capture_bench.py).
#
#   bench/camera/run.sh [--build DIR] [--seconds N] [--warm-up S]
#
# --build DIR: a configured build directory (default: the repository's build); the capture path
#   and the test camera's plugin are brought up to date there.
set -euo pipefail
repository=$(cd "$(dirname "$0")/../.." && pwd)

source "$repository/bench/prepare.sh"
bench_prepare capture-bench "--seconds|--warm-up" tavelin-capture-path -- "$@"
export TAVELIN_CAPTURE_PATH=$build/bin/tavelin-capture-path
exec python3 "$repository/bench/camera/capture_bench.py" "${options[@]}"
