# shellcheck shell=bash
# nginx on 127.0.0.1 for the end-to-end benchmark, with a configuration of its own (no system
# configuration, logs or temporary files): source this file, then nginx_start and nginx_stop.
#
#   nginx_start ROOT STATE_DIR   serves the files under ROOT at a free port, keeps its configuration,
#                                pid, logs and temporary files in STATE_DIR; sets nginx_port
#   nginx_stop                   stops it and waits for it (nothing when it is not running)

nginx_pid=""
nginx_port=""

# A port the system has just handed out and taken back: free unless another program takes it
# before nginx does, which nginx_start notices and retries.
nginx_free_port() {
  /usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

nginx_write_config() {  # ROOT STATE_DIR PORT
  local root=$1 state=$2 port=$3
  mkdir -p "$state/temp"
  cat >"$state/nginx.conf" <<EOF
daemon off;
user $(id -un) $(id -gn);
worker_processes 1;
pid $state/nginx.pid;
error_log $state/error.log;
events {
  worker_connections 64;
}
http {
  access_log $state/access.log;
  client_body_temp_path $state/temp/body;
  proxy_temp_path $state/temp/proxy;
  fastcgi_temp_path $state/temp/fastcgi;
  uwsgi_temp_path $state/temp/uwsgi;
  scgi_temp_path $state/temp/scgi;
  default_type application/zip;
  sendfile on;
  tcp_nopush on;
  server {
    listen 127.0.0.1:$port;
    root $root;
  }
}
EOF
}

nginx_start() {  # ROOT STATE_DIR
  local root state attempt
  root=$(realpath "$1")
  state=$(realpath "$2")
  for attempt in 1 2 3 4 5; do
    nginx_port=$(nginx_free_port)
    nginx_write_config "$root" "$state" "$nginx_port"
    # -e: the error log before the configuration is read; -p: no system prefix.
    nginx -e "$state/error.log" -p "$state/" -c "$state/nginx.conf" &
    nginx_pid=$!
    for _ in $(seq 100); do
      if ! kill -0 "$nginx_pid" 2>/dev/null; then break; fi
      if curl -s -o /dev/null --noproxy '*' "http://127.0.0.1:$nginx_port/"; then return 0; fi
      sleep 0.05
    done
    nginx_stop
    echo "nginx_server: no answer on port $nginx_port (attempt $attempt)" >&2
  done
  tail -n 5 "$state/error.log" >&2 || true
  return 1
}

nginx_stop() {
  [ -n "$nginx_pid" ] || return 0
  kill -QUIT "$nginx_pid" 2>/dev/null || true  # finishes the answers in progress, then ends
  wait "$nginx_pid" 2>/dev/null || true
  nginx_pid=""
}
