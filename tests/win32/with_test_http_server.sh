#!/usr/bin/env bash
# Runs a command (a Windows test under wine) while the loopback test server runs; its one-line
# announcement (ports, CA file) goes to the command in UPDATER_TEST_HTTP_SERVER.
# Usage: with_test_http_server.sh PYTHON SERVER_SCRIPT COMMAND...
python=$1 script=$2
shift 2
exec bash "$(dirname "$0")/with_loopback_server.sh" UPDATER_TEST_HTTP_SERVER "$python" "$script" -- "$@"
