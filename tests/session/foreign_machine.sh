#!/usr/bin/env bash
# Runs a command (the end-to-end tests, say) as on a machine whose desktop session would spoil
# any test that used it, to show that the tests' own sessions keep it out:
# - an installed portal backend (refusing_portal.py) that claims the camera's access dialog and
#   lockdown and the global shortcuts for every desktop, and refuses them all;
# - the user's stored "no" for the camera in the permission store of their home directory;
# - a user session bus that starts the machine's services, the portal frontend among them, named
#   by DBUS_SESSION_BUS_ADDRESS and found in XDG_RUNTIME_DIR, on a desktop named KDE.
# All of it lives in a mount namespace of its own, for this command alone: /usr/share and the
# home directory are overlaid there, and nothing of the machine changes. Needs root.
#
#   tests/session/foreign_machine.sh COMMAND...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" != --inside ]; then
    [ $# -gt 0 ] || { echo "usage: $0 COMMAND..." >&2; exit 2; }
    exec unshare --mount --propagation private "$0" --inside "$@"
fi
shift

scratch=$(mktemp -d /tmp/tavelin-foreign-XXXXXX)
bus=
stop_bus() {
    # What it started (the frontend, the store, the backend) ends with its connection.
    [ -z "$bus" ] || { kill "$bus" 2>/dev/null || true; wait "$bus" 2>/dev/null || true; }
}
cleanup() {
    stop_bus
    umount /usr/share "$HOME" 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

overlay() {
    local target=$1 name=$2
    mkdir -p "$scratch/$name/upper" "$scratch/$name/work"
    mount -t overlay "tavelin-foreign-$name" \
        -o "lowerdir=$target,upperdir=$scratch/$name/upper,workdir=$scratch/$name/work" "$target"
}
overlay /usr/share share
overlay "$HOME" home

mkdir -p /usr/share/xdg-desktop-portal/portals
cat >/usr/share/xdg-desktop-portal/portals/refusing.portal <<EOF
[portal]
DBusName=org.freedesktop.impl.portal.desktop.refusing
Interfaces=org.freedesktop.impl.portal.Access;org.freedesktop.impl.portal.Lockdown;org.freedesktop.impl.portal.GlobalShortcuts;
UseIn=KDE;GNOME;sway;wlroots;tavelintest;
EOF
# -B: what the backend imports from the checkout leaves no compiled files there.
cat >/usr/share/dbus-1/services/org.freedesktop.impl.portal.desktop.refusing.service <<EOF
[D-BUS Service]
Name=org.freedesktop.impl.portal.desktop.refusing
Exec=/usr/bin/python3 -B $here/refusing_portal.py
EOF

runtime=$scratch/runtime
mkdir -m 700 "$runtime"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME XDG_DESKTOP_PORTAL_DIR
export XDG_RUNTIME_DIR=$runtime XDG_CURRENT_DESKTOP=KDE XDG_SESSION_TYPE=x11
export DBUS_SESSION_BUS_ADDRESS=unix:path=$runtime/bus
dbus-daemon --session --nofork --nopidfile --address="$DBUS_SESSION_BUS_ADDRESS" &
bus=$!
tries=0
until [ -S "$runtime/bus" ]; do
    tries=$((tries + 1))
    [ $tries -le 200 ] || { echo "the user's session bus did not start" >&2; exit 1; }
    sleep 0.05
done
# The user once refused the camera: the store keeps the answer in the home directory.
gdbus call --session --dest org.freedesktop.impl.portal.PermissionStore \
    --object-path /org/freedesktop/impl/portal/PermissionStore \
    --method org.freedesktop.impl.portal.PermissionStore.SetPermission \
    devices true camera "" "['no']" >/dev/null
[ -f "$HOME/.local/share/flatpak/db/devices" ] || { echo "no stored answer" >&2; exit 1; }

status=0
"$@" || status=$?
exit $status
