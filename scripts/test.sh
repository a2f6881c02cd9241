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
# server's changed buffers first: with few buffers that stays quick. Those
# checkpoints come one after the other on a server, so the suite spreads over
# a few servers (one for every two processors, at most four).
servers=$(( $(nproc) / 2 ))
if [ "$servers" -lt 1 ]; then servers=1; fi
if [ "$servers" -gt 4 ]; then servers=4; fi
TOVAN_PG_OPTIONS="-c shared_buffers=8MB" pg_server_start "$servers"
export QT_QPA_PLATFORM=offscreen LANG=C.UTF-8
# The registry, template and default company every test copies, made once on
# each server for the whole run instead of once by every test program (a
# program whose server has none makes its own).
export TOVAN_TEST_SEED="r$$_"
for port in ${TOVAN_PG_PORTS//,/ }; do
  TOVAN_TEST_BACKEND=pg TOVAN_PG_PORT="$port" TOVAN_PG_PORTS="$port" build/tests/tovan_make_seed &
done
wait
# The tests' own folders (SQLite files, exports) in memory too when there is room.
TMPDIR="$(tovan_scratch_base)"
export TMPDIR
ctest --test-dir build -j"$(nproc)" --output-on-failure "$@"
