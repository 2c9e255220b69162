#!/usr/bin/env bash
# The whole X11 path's CPU with the overlay drawn at the window's size beside the same picture
# drawn at the camera's size and scaled by the X server (see x11_scaling_bench.py).
#
#   bench/process/x11_scaling.sh [--build DIR] [--seconds N] [--warm-up S]
set -euo pipefail
repository=$(cd "$(dirname "$0")/../.." && pwd)

source "$repository/bench/prepare.sh"
bench_prepare x11-scaling-bench "--seconds|--warm-up" tavelin-bench-x11-scaling -- "$@"
export TAVELIN_BENCH_X11_SCALING=$build/bin/tavelin-bench-x11-scaling
exec python3 "$repository/bench/process/x11_scaling_bench.py" "${options[@]}"
