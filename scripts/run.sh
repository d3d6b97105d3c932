#!/usr/bin/env bash
# Sets up, builds both presets and runs the program's main job.
# No game program exists yet: this runs the newest tool, the symbol-table report.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh debug final
build/final/bin/symtool "$@"
