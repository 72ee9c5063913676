#!/usr/bin/env python3
"""A local package server for the demo and the end-to-end tests.

Serves one file as <prefix>kelvor.zip on 127.0.0.1 (HEAD and GET), optionally paced over a few
seconds so the progress can be watched. Given a directory instead, serves the files under it by
their paths (a missing file is a 404), read at each request so a test can add packages while it
runs; it then appends "METHOD path status" for each answer to requests.log in that directory, so
a test can see the answer was given (--log names such a file for one package too). With --hold
FILE, a download stops after its first block until FILE exists, having created FILE.held: a test
then knows the download is under way and can act before it ends. Prints "PORT <n>" (followed by " <directory>" when serving
one) once listening, then logs each request to stderr. Stops on SIGTERM or SIGINT.
"""
import argparse
import http.server
import os
import signal
import sys
import threading
import time
import urllib.parse


class OneFile:
    """The package at <prefix>kelvor.zip, read once."""

    def __init__(self, package, prefix, log):
        with open(package, "rb") as f:
            self.body = f.read()
        self.path = prefix + "kelvor.zip"
        self.log = log

    def find(self, path):
        return self.body if path == self.path else None

    def record(self, method, path, status):
        if self.log:
            with open(self.log, "a") as log:
                log.write(f"{method} {path} {status}\n")


class Tree:
    """The regular files under root, by their URL paths; nothing outside it."""

    def __init__(self, root):
        self.root = os.path.realpath(root)
        self.log = os.path.join(self.root, "requests.log")
        self.lock = threading.Lock()

    def find(self, path):
        relative = urllib.parse.unquote(path.split("?", 1)[0]).lstrip("/")
        file = os.path.realpath(os.path.join(self.root, relative))
        if not file.startswith(self.root + os.sep) or file == self.log or not os.path.isfile(file):
            return None
        with open(file, "rb") as f:
            return f.read()

    def record(self, method, path, status):
        with self.lock, open(self.log, "a") as log:
            log.write(f"{method} {path} {status}\n")


def hold(release):
    """Announces the held download and waits for the release file."""
    with open(release + ".held", "w"):
        pass
    while not os.path.exists(release):
        time.sleep(0.02)


def make_handler(args, source):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *values):
            sys.stderr.write("package-server: " + (fmt % values) + "\n")

        def answer_head(self, status, body):
            self.send_response(status)
            self.send_header("Content-Type", "application/zip")
            if not args.no_length:
                self.send_header("Content-Length", str(len(body) if status == 200 else 0))
            if args.no_length and status == 200:
                self.send_header("Connection", "close")
            self.end_headers()

        def answer(self):
            body = source.find(self.path)
            status = 404 if body is None else args.status
            self.answer_head(status, body)
            source.record(self.command, self.path, status)
            return status, body

        def do_HEAD(self):
            self.answer()

        def do_GET(self):
            status, body = self.answer()
            if status != 200:
                return
            chunks = max(1, args.chunks)
            step = max(1, -(-len(body) // chunks))
            for start in range(0, len(body), step):
                self.wfile.write(body[start:start + step])
                self.wfile.flush()
                if start == 0 and args.hold and start + step < len(body):
                    hold(args.hold)
                if start + step < len(body):
                    time.sleep(args.pace / chunks)
            if args.no_length:
                self.close_connection = True

    return Handler


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("package", help="the file served as kelvor.zip, or a directory to serve")
    parser.add_argument("--prefix", default="/", help="path before kelvor.zip, starting and ending in /")
    parser.add_argument("--pace", type=float, default=0.0, help="seconds the body takes to send")
    parser.add_argument("--chunks", type=int, default=1, help="blocks the body is sent in")
    parser.add_argument("--status", type=int, default=200, help="status of the package's answers")
    parser.add_argument("--no-length", action="store_true", help="announce no Content-Length")
    parser.add_argument("--hold", help="after a download's first block, wait until this file exists")
    parser.add_argument("--log", help="append 'METHOD path status' for each answer to this file")
    args = parser.parse_args()
    tree = os.path.isdir(args.package)
    source = Tree(args.package) if tree else OneFile(args.package, args.prefix, args.log)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(args, source))
    server.daemon_threads = True
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print("PORT", server.server_address[1], *([source.root] if tree else []), flush=True)
    try:
        server.serve_forever()
    except (KeyboardInterrupt, SystemExit):
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
