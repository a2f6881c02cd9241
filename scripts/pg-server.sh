#!/usr/bin/env bash
# A throwaway PostgreSQL server on loopback for the tests.
#   source scripts/pg-server.sh start   -> exports TOVAN_PG_HOST/PORT/USER
#   pg_server_stop                      -> stops it and removes its folder
# TOVAN_PG_OPTIONS adds server settings ("-c name=value ...").
PG_BIN="${PG_BIN:-$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)}"

pg_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    su postgres -s /bin/sh -c "$*"
  else
    sh -c "$*"
  fi
}

# A port below the range the kernel hands out to client sockets (32768 and up),
# so a free-looking port is not taken by an outgoing connection meanwhile.
pg_free_port() {
  local port=${1:-25432}
  while (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do
    port=$((port + 1))
  done
  echo "$port"
}

# A folder in memory when the machine has room there (every test copies and
# drops databases: hundreds of files each), else in /tmp.
tovan_scratch_base() {
  local free_kb
  free_kb=$(df -Pk /dev/shm 2>/dev/null | awk 'NR==2 {print $4}')
  if [ -n "$free_kb" ] && [ "$free_kb" -ge 2097152 ] && [ -w /dev/shm ]; then
    echo /dev/shm
  else
    echo /tmp
  fi
}

# pg_server_start [COUNT]: COUNT servers (default 1) from one initdb, on
# consecutive free ports. TOVAN_PG_PORT names the first; TOVAN_PG_PORTS lists
# them all, for test runs that spread their databases over several servers.
pg_server_start() {
  local count=${1:-1}
  TOVAN_PG_DIR="$(mktemp -d "$(tovan_scratch_base)/tovan-pg.XXXXXX")"
  export TOVAN_PG_DIR
  if [ "$(id -u)" -eq 0 ]; then chown postgres:postgres "$TOVAN_PG_DIR"; fi
  pg_as_owner "cd /tmp && '$PG_BIN/initdb' -D '$TOVAN_PG_DIR/data' -A trust -U postgres -E UTF8 --locale=C >'$TOVAN_PG_DIR/initdb.log' 2>&1"
  local i
  for ((i = 1; i < count; i++)); do
    pg_as_owner "cp -a '$TOVAN_PG_DIR/data' '$TOVAN_PG_DIR/data$i'"
  done
  local port=25432 ports=""
  for ((i = 0; i < count; i++)); do
    local data="$TOVAN_PG_DIR/data" tries=0
    if [ "$i" -gt 0 ]; then data="$TOVAN_PG_DIR/data$i"; fi
    while :; do
      port="$(pg_free_port "$port")"
      if pg_as_owner "cd /tmp && '$PG_BIN/pg_ctl' -D '$data' -l '$data.log' -w -t 60 \
        -o \"-p $port -k $TOVAN_PG_DIR -c listen_addresses=127.0.0.1 -c max_connections=300 -c fsync=off ${TOVAN_PG_OPTIONS:-}\" start >/dev/null"; then
        break
      fi
      tries=$((tries + 1))
      if [ "$tries" -ge 10 ]; then
        echo "PostgreSQL test server did not start; see $data.log" >&2
        return 1
      fi
      port=$((port + 1))
    done
    ports="${ports:+$ports,}$port"
    port=$((port + 1))
  done
  export TOVAN_PG_HOST=127.0.0.1
  export TOVAN_PG_PORT="${ports%%,*}"
  export TOVAN_PG_PORTS="$ports"
  export TOVAN_PG_USER=postgres
  echo "PostgreSQL test server on 127.0.0.1:$ports"
}

pg_server_stop() {
  if [ -n "${TOVAN_PG_DIR:-}" ] && [ -d "$TOVAN_PG_DIR" ]; then
    local data
    for data in "$TOVAN_PG_DIR"/data*; do
      if [ -d "$data" ]; then
        pg_as_owner "'$PG_BIN/pg_ctl' -D '$data' -m fast -w stop >/dev/null" || true
      fi
    done
    rm -rf "$TOVAN_PG_DIR"
  fi
}

if [ "${1:-}" = "start" ]; then
  pg_server_start
fi
