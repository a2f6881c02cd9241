#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program. Without a
# database.ini it keeps its data in SQLite files under ./data.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
exec ./build/tovan "$@"
