#!/usr/bin/env bash
# Runs a command (a Windows test under wine) while a loopback server runs: a Windows program can
# start a Linux server but cannot stop it. The server is given a fresh directory of its own as its
# last argument and announces itself in one line on stdout; that line goes to the command in the
# environment variable VARIABLE. The server is stopped and its directory removed however the
# command ends.
# Usage: with_loopback_server.sh VARIABLE SERVER_COMMAND... -- COMMAND...
set -uo pipefail
variable=$1
shift
server_command=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  server_command+=("$1")
  shift
done
if [ $# -lt 2 ] || [ ${#server_command[@]} -eq 0 ]; then
  echo "usage: $0 VARIABLE SERVER_COMMAND... -- COMMAND..." >&2
  exit 2
fi
shift

work=$(mktemp -d "${TMPDIR:-/tmp}/updater-server-XXXXXX")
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

mkdir "$work/server"
mkfifo "$work/announcement"
"${server_command[@]}" "$work/server" >"$work/announcement" &
server=$!
if ! read -r -t 60 line <"$work/announcement"; then
  echo "the server did not start: ${server_command[*]}" >&2
  exit 1
fi
# wine's HTTP services honour these even for 127.0.0.1.
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY no_proxy NO_PROXY
export "$variable=$line"
"$@"
