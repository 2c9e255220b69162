#!/usr/bin/env bash
# Launch beside a D-Bus tray whose panel answers and beside one that has hung (see
# hung_panel_bench.py).
#
#   bench/process/hung_panel.sh [--build DIR] [--runs N]
set -euo pipefail
repository=$(cd "$(dirname "$0")/../.." && pwd)

source "$repository/bench/prepare.sh"
bench_prepare hung-panel-bench "--runs" tavelin-e2e-sni-host -- "$@"
export TAVELIN_E2E_SNI_HOST=$build/bin/tavelin-e2e-sni-host
exec python3 "$repository/bench/process/hung_panel_bench.py" "${options[@]}"
