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

source "$repository/bench/prepare.sh"
bench_prepare soak-bench "--seconds|--warm-up" -- "$@"
exec python3 "$repository/bench/soak/soak_bench.py" "${options[@]}"
