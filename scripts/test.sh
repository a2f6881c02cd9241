#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once on SQLite and
# once on a throwaway PostgreSQL server started on loopback for this run.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
# shellcheck source=pg-server.sh
source scripts/pg-server.sh
trap pg_server_stop EXIT
# Every test copies its databases on the server, and each copy writes out the
# server's changed buffers first: with few buffers that stays quick.
TOVAN_PG_OPTIONS="-c shared_buffers=8MB" pg_server_start
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8
# The tests' own folders (SQLite files, exports) in memory too when there is room.
TMPDIR="$(tovan_scratch_base)"
export TMPDIR
ctest --test-dir build -j"$(nproc)" --output-on-failure "$@"
