# Sourced by the whole-program benchmarks' launchers. bench_prepare NAME OPTIONS [TARGET...] --
# "$@" reads --build DIR (default: the repository's build) and the launcher's own options, named
# in OPTIONS as "--a|--b", each with one value, into `options`; brings the program, the test
# cameras (the plugin and the PipeWire source), the end-to-end tests' X11 tools and any further
# TARGETs up to date in that build; and exports where the Python rigs find them, with a
# GStreamer registry of NAME's own.
bench_prepare() {
    local name=$1 accepted=$2
    shift 2
    local targets=(tavelin gsttavelinvcam tavelin-test-camera-source tavelin-e2e-probe tavelin-e2e-x11)
    while [ "$1" != -- ]; do
        targets+=("$1")
        shift
    done
    shift
    build=$repository/build
    options=()
    while [ $# -gt 0 ]; do
        if [ "$1" = --build ] && [ $# -ge 2 ]; then
            build=$2
        elif [[ "|$accepted|" == *"|$1|"* ]] && [ $# -ge 2 ]; then
            options+=("$1" "$2")
        else
            echo "usage: $0 [--build DIR] [${accepted//|/ N] [} N]" >&2
            exit 2
        fi
        shift 2
    done
    build=$(realpath "$build")
    cmake --build "$build" --target "${targets[@]}" >/dev/null
    export TAVELIN_E2E_PROGRAM=$build/bin/tavelin
    export TAVELIN_E2E_PROBE=$build/bin/tavelin-e2e-probe
    export TAVELIN_E2E_X11=$build/bin/tavelin-e2e-x11
    export TAVELIN_VCAM_PLUGIN_DIR=$build/tests/camera_gst/gst-plugins
    export TAVELIN_E2E_CAMERA_SOURCE=$build/bin/tavelin-test-camera-source
    export TAVELIN_E2E_GST_REGISTRY=$build/gst-registry-$name.bin
    export PYTHONPATH=$repository/tests/session:$repository/bench:$repository/tests/e2e:$repository/tests/e2e_camera
    export PYTHONDONTWRITEBYTECODE=1
}
