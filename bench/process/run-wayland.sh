#!/usr/bin/env bash
# The program's CPU use and peak memory on a Wayland compositor with layer shell (headless sway)
# beside the same on X11 (Xvfb, picom), each with a 1280x720, 30 fps test camera of its own,
# measured side by side in one run (see wayland_bench.py). As root.
#
#   bench/process/run-wayland.sh [--build DIR] [--seconds N] [--warm-up S] [--baseline REVISION]
#                                [--kwin]
#
# --build DIR: a configured build directory (default: the repository's build); the program, the
#   test camera's plugin and the end-to-end tests' tools are brought up to date there.
# --baseline REVISION: instead, the whole Wayland path (program + sway + XWayland) with this
#   build's program beside the same with the program built from REVISION (a git worktree of it
#   in DIR/baseline), both on sway, with 1280x720 and 640x480 cameras (see viewport_bench.py).
# --kwin: with --baseline, the same on KWin, beside a bare GStreamer pipeline and an idle KWin
#   (see kwin_bench.py).
set -euo pipefail
repository=$(cd "$(dirname "$0")/../.." && pwd)

baseline=
kwin=
arguments=()
while [ $# -gt 0 ]; do
    if [ "$1" = --baseline ] && [ $# -ge 2 ]; then
        baseline=$2
        shift 2
    elif [ "$1" = --kwin ]; then
        kwin=1
        shift
    else
        arguments+=("$1")
        shift
    fi
done

source "$repository/bench/prepare.sh"
bench_prepare wayland-bench "--seconds|--warm-up" tavelin-wl-window tavelin-wl-input \
    tavelin-kwin-input -- "${arguments[@]}"
export TAVELIN_WL_WINDOW=$build/bin/tavelin-wl-window
export TAVELIN_WL_INPUT=$build/bin/tavelin-wl-input
export TAVELIN_KWIN_INPUT=$build/bin/tavelin-kwin-input
export PYTHONPATH=$repository/bench/process:$repository/tests/wayland:$PYTHONPATH
if [ -z "$baseline" ]; then
    exec python3 "$repository/bench/process/wayland_bench.py" "${options[@]}"
fi

# The baseline is built like this build, in a directory of its own beside its sources.
revision=$(git -C "$repository" rev-parse --verify "$baseline^{commit}")
sources=$build/baseline/src
if [ -d "$sources" ]; then
    git -C "$sources" checkout --quiet --detach "$revision"
else
    git -C "$repository" worktree add --quiet --detach "$sources" "$revision"
fi
launchers=()
if command -v ccache >/dev/null; then
    launchers=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$sources" -B "$build/baseline/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    "${launchers[@]}" >/dev/null
cmake --build "$build/baseline/build" --target tavelin >/dev/null
export TAVELIN_BENCH_BASELINE_PROGRAM=$build/baseline/build/bin/tavelin
if [ -n "$kwin" ]; then
    # The bare pipeline's Wayland sink; the tests do without it.
    if ! gst-inspect-1.0 waylandsink >/dev/null 2>&1; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
            gstreamer1.0-plugins-bad >/dev/null
    fi
    # The KWin rig takes its pictures through GObject's bindings: the distribution's interpreter.
    exec /usr/bin/python3 "$repository/bench/process/kwin_bench.py" "${options[@]}"
fi
exec python3 "$repository/bench/process/viewport_bench.py" "${options[@]}"
