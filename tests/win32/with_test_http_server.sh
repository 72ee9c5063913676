#!/usr/bin/env bash
# Runs a command (a Windows test under wine) while the loopback test server runs: a Windows program
# cannot start the Linux server itself. The server's one-line announcement (ports, CA file) goes to
# the command in UPDATER_TEST_HTTP_SERVER; the server is stopped however the command ends.
# Usage: with_test_http_server.sh PYTHON SERVER_SCRIPT COMMAND...
set -uo pipefail
python=$1 script=$2
shift 2

work=$(mktemp -d "${TMPDIR:-/tmp}/updater-http-XXXXXX")
server=
stop() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 130' INT TERM

mkfifo "$work/announcement"
"$python" "$script" "$work" >"$work/announcement" &
server=$!
if ! read -r -t 60 line <"$work/announcement"; then
  echo "the test server did not start" >&2
  exit 1
fi
# wine's HTTP services honour these even for 127.0.0.1.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
UPDATER_TEST_HTTP_SERVER=$line "$@"
