#!/usr/bin/env bash
# Installs what is missing, builds Tavelin and starts it on the current desktop.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVELIN_WERROR=ON >/dev/null
cmake --build build -j"$(nproc)" --target tavelin
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No desktop session here (neither DISPLAY nor WAYLAND_DISPLAY is set), so Tavelin" >&2
    echo "cannot show itself. Run this command from a terminal on your desktop to use it." >&2
    echo "Meanwhile, a demonstration on a virtual display with a virtual camera:" >&2
    exec ./scripts/demo.sh --build build
fi
exec ./build/bin/tavelin "$@"
