#!/usr/bin/env bash
# Runs a command with a virtual camera as the default camera, then stops what it started.
#
#   with-virtual-camera.sh [--pipewire] [--plugins DIR] [--mode CAPS] [--name NAME] -- COMMAND...
#
# Default: the test plugin's camera (GStreamer device provider, live SMPTE bars). The command
# gets TAVELIN_VCAM_NODE, the file standing for the camera's device node: a process holding it
# open makes the camera busy, removing it unplugs the camera.
#
# --pipewire: a private PipeWire (session bus, daemon, session manager in a fresh
# XDG_RUNTIME_DIR) with a producer offering the camera node "tavelin-virtual-camera". The
# command gets TAVELIN_VCAM_PRODUCER_PID (stop it and the camera vanishes); another consumer,
#   gst-launch-1.0 pipewiresrc target-object=tavelin-virtual-camera \
#       stream-properties=props,media.type=Video,media.category=Capture,media.role=Camera ! fakesink
# makes it busy.
#
# --plugins DIR: where the test plugin was built (default: build/tests/camera_gst/gst-plugins).
# --mode CAPS: the camera's mode (default: 1280x720 YUY2 at 30 fps).
set -euo pipefail

pipewire=no
plugins=build/tests/camera_gst/gst-plugins
mode="video/x-raw,format=YUY2,width=1280,height=720,framerate=30/1"
name="Tavelin Virtual Camera"
while [ $# -gt 0 ]; do
    case "$1" in
        --pipewire) pipewire=yes; shift ;;
        --plugins) plugins=$2; shift 2 ;;
        --mode) mode=$2; shift 2 ;;
        --name) name=$2; shift 2 ;;
        --) shift; break ;;
        *) echo "unknown option $1" >&2; exit 2 ;;
    esac
done
[ $# -gt 0 ] || { echo "usage: $0 [options] -- COMMAND..." >&2; exit 2; }

scratch=$(mktemp -d /tmp/tavelin-vcam-XXXXXX)
pids=()
cleanup() {
    local i
    for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
        kill "${pids[i]}" 2>/dev/null || true
        wait "${pids[i]}" 2>/dev/null || true
    done
    rm -rf "$scratch"
}
trap cleanup EXIT

await() {
    local what=$1 path=$2 tries=0
    until [ -e "$path" ]; do
        tries=$((tries + 1))
        [ $tries -le 200 ] || { echo "$what did not start" >&2; exit 1; }
        sleep 0.05
    done
}

if [ $pipewire = no ]; then
    plugins=$(cd "$plugins" && pwd)
    printf '%s\n' "$mode" > "$scratch/video0"
    export GST_PLUGIN_PATH="$plugins${GST_PLUGIN_PATH:+:$GST_PLUGIN_PATH}"
    export TAVELIN_VCAM_NODE="$scratch/video0" TAVELIN_VCAM_NAME="$name"
else
    mkdir -m 700 "$scratch/runtime"
    export XDG_RUNTIME_DIR="$scratch/runtime" XDG_STATE_HOME="$scratch/state"
    export XDG_CONFIG_HOME="$scratch/config"
    export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
    unset PIPEWIRE_REMOTE PIPEWIRE_RUNTIME_DIR
    dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" \
        >/dev/null 2>&1 &
    pids+=($!)
    await "the session bus" "$XDG_RUNTIME_DIR/bus"
    pipewire >/dev/null 2>&1 &
    pids+=($!)
    await "PipeWire" "$XDG_RUNTIME_DIR/pipewire-0"
    wireplumber >/dev/null 2>&1 &
    pids+=($!)
    gst-launch-1.0 -q videotestsrc is-live=true pattern=smpte ! "$mode" ! pipewiresink mode=provide \
        "stream-properties=\"props,media.class=Video/Source,node.name=tavelin-virtual-camera,node.description=\\\"$name\\\"\"" \
        >/dev/null 2>&1 &
    pids+=($!)
    export TAVELIN_VCAM_PRODUCER_PID=$!
    tries=0
    until pw-link --output 2>/dev/null | grep -q '^tavelin-virtual-camera:'; do
        tries=$((tries + 1))
        [ $tries -le 200 ] || { echo "the camera did not appear" >&2; exit 1; }
        sleep 0.05
    done
fi

"$@" &
pids+=($!)
status=0
wait $! || status=$?
exit $status
