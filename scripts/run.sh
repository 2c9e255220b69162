#!/usr/bin/env bash
# Installs what is missing, builds Tavelin and starts it on the current desktop.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target tavelin
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No desktop session here (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
    echo "Run this command from a terminal on your desktop to start Tavelin." >&2
    exit 1
fi
exec ./build/bin/tavelin "$@"
