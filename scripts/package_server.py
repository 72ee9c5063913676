#!/usr/bin/env python3
"""A local package server for the demo and the end-to-end tests.

Serves one file as <prefix>kelvor.zip on 127.0.0.1 (HEAD and GET), optionally paced over a few
seconds so the progress can be watched. Prints "PORT <n>" once listening, then logs each request
to stderr. Stops on SIGTERM or SIGINT.
"""
import argparse
import http.server
import signal
import sys
import time


def make_handler(args, body):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *values):
            sys.stderr.write("package-server: " + (fmt % values) + "\n")

        def answer_head(self, status):
            self.send_response(status)
            self.send_header("Content-Type", "application/zip")
            if not args.no_length:
                self.send_header("Content-Length", str(len(body) if status == 200 else 0))
            if args.no_length and status == 200:
                self.send_header("Connection", "close")
            self.end_headers()

        def status(self):
            return args.status if self.path == args.prefix + "kelvor.zip" else 404

        def do_HEAD(self):
            self.answer_head(self.status())

        def do_GET(self):
            status = self.status()
            self.answer_head(status)
            if status != 200:
                return
            chunks = max(1, args.chunks)
            step = max(1, -(-len(body) // chunks))
            for start in range(0, len(body), step):
                self.wfile.write(body[start:start + step])
                self.wfile.flush()
                if start + step < len(body):
                    time.sleep(args.pace / chunks)
            if args.no_length:
                self.close_connection = True

    return Handler


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("package", help="the file served as kelvor.zip")
    parser.add_argument("--prefix", default="/", help="path before kelvor.zip, starting and ending in /")
    parser.add_argument("--pace", type=float, default=0.0, help="seconds the body takes to send")
    parser.add_argument("--chunks", type=int, default=1, help="blocks the body is sent in")
    parser.add_argument("--status", type=int, default=200, help="status of the package's answers")
    parser.add_argument("--no-length", action="store_true", help="announce no Content-Length")
    args = parser.parse_args()
    with open(args.package, "rb") as f:
        body = f.read()

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(args, body))
    server.daemon_threads = True
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    print("PORT", server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except (KeyboardInterrupt, SystemExit):
        pass
    finally:
        server.server_close()


if __name__ == "__main__":
    main()
