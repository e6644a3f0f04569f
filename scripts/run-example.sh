#!/usr/bin/env bash
# Sets up and builds, then inspects an example file (or the file given) and prints its report.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
if (($# == 0)); then set -- examples/clientes.csv; fi
exec build/tessary "$@"
