#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs a command beside a PostgreSQL server of its own: a new cluster in a temporary folder, listening on a
# Unix socket there and on 127.0.0.1 at a free port, run by an unprivileged user (nobody when this script
# runs as root), stopped and removed when the command ends, however it ends. The command finds the server
# in VORLANE_TEST_POSTGRES (postgresql://vorlane@127.0.0.1:PORT/vorlane_test); its status is the script's.
#
#   scripts/with-postgres.sh ctest --preset dev -R postgresql
#
# The cluster trusts every local connection and does not wait for its disk (fsync off): it is for tests only.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -gt 0 ] || { echo "usage: scripts/with-postgres.sh COMMAND [ARGUMENT...]" >&2; exit 2; }

bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)"
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  scripts/deps.sh postgresql
  bin="$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)"
fi

as_owner=()
work="$(mktemp -d "${TMPDIR:-/tmp}/vorlane-postgres.XXXXXX")"
if [ "$(id -u)" -eq 0 ]; then
  # PostgreSQL refuses to run as root.
  chown nobody: "$work"
  as_owner=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups --)
fi

pid=""
stop() {
  status=$?
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -INT "$pid" 2>/dev/null || true # a fast shutdown: clients are cut off, nothing is waited for
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -rf "$work"
  exit "$status"
}
trap stop EXIT
trap 'exit 143' INT TERM

"${as_owner[@]}" "$bin/initdb" -D "$work/data" --username=vorlane --auth=trust --no-locale --encoding=UTF8 \
  --no-sync >"$work/initdb.log" 2>&1 || { cat "$work/initdb.log" >&2; exit 1; }

# A port is free when the server can take it: try a few at random.
port=""
for _ in 1 2 3 4 5 6 7 8; do
  try=$((20000 + RANDOM % 40000))
  if "${as_owner[@]}" "$bin/pg_ctl" -D "$work/data" -l "$work/server.log" -w -t 30 -s \
      -o "-p $try -k $work -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
      start >/dev/null 2>&1; then
    port=$try
    break
  fi
done
if [ -z "$port" ]; then
  echo "with-postgres.sh: the server did not start:" >&2
  tail -n 20 "$work/server.log" >&2 || true
  exit 1
fi
pid="$(head -n 1 "$work/data/postmaster.pid")"

"$bin/createdb" -h 127.0.0.1 -p "$port" -U vorlane vorlane_test
export VORLANE_TEST_POSTGRES="postgresql://vorlane@127.0.0.1:$port/vorlane_test"
export VORLANE_TEST_POSTGRES_SOCKET="$work" VORLANE_TEST_POSTGRES_PORT="$port"
echo "with-postgres.sh: PostgreSQL $("$bin/postgres" --version | awk '{print $3}') on 127.0.0.1:$port (pid $pid)"
# The command runs as a child this shell waits for, so that a signal to the script reaches it at once: the
# command is told to stop too, and the server is stopped after it.
"$@" &
cmd=$!
trap 'kill -TERM "$cmd" 2>/dev/null || true; wait "$cmd" 2>/dev/null || true; exit 143' INT TERM
wait "$cmd"
