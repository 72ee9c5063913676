#!/usr/bin/env python3
"""Loopback HTTP/HTTPS server for the HTTP client's tests and benchmark.

Usage: http_test_server.py WORK_DIR
Generates a test CA and server certificates in WORK_DIR with openssl, listens on 127.0.0.1 with
ports chosen by the OS, prints one JSON line naming the ports and the CA file, and serves until
killed. Listeners: "http" (plain), "https" (valid for localhost and 127.0.0.1), "expired",
"self_signed", "wrong_host", "client_cert" (TLS 1.3, demands a client certificate), "old_tls" (TLS 1.0 only, at OpenSSL's lowest
security level so that a client whose own configuration allows TLS 1.0 can connect), and "silent"
(accepts connections and never answers, so a TLS handshake never completes).

Routes, by the first segment of the path (query parameters in brackets; get_only=1 on any route
answers a HEAD with a plain 200, so a fault meant for the download does not already stop the size
probe):
  /r        [status, location, body, cl (a raw Content-Length value, or "none"; repeatable, one
            field each), set (Set-Cookie, repeatable), auth ("user:password" required as Basic,
            else 401), offer (the 401's WWW-Authenticate values, repeatable; Basic by default)]
  /chain    [n]: n > 0 redirects (302) to /chain?n=n-1 with a body; n == 0 answers 200 "final"
  /echo     answers 200 with the request head's exact bytes as its body (any path below /echo/)
  /blocks   [sizes=400,400,200, chunked=1]: sends the body in those blocks, 300 ms apart
  /short    [cl=none, chunked=1]: announces 100 bytes (or no length, or chunks), sends 40 and closes
  /raw      [head]: writes head exactly as given (say a malformed status line) and closes
  /bighead  [line, count]: a 200 head with one header line of `line` bytes, or `count` headers
  /loop     [status=302]: redirects to its own address, for ever
  /file     [path, cl=none]: the bytes of the file at path, with or without a Content-Length
  /stall    [head=1]: waits 30 s before answering; with head=1 sends the head and 10 bytes first
  /trickle  [n=5, every=1.5]: announces n bytes and sends them one at a time, every seconds apart
  /big      [n]: n bytes of body, for the benchmark
The "http" listener also plays a proxy: it answers CONNECT host:port with "200 Connection
established" carrying Set-Cookie: proxy=1 and then relays bytes both ways (502 when the target
refuses the connection).
"""
import base64
import http
import json
import os
import select
import shutil
import socket
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import warnings
from urllib.parse import parse_qs, urlsplit


def openssl_all(*commands):
    """Runs openssl commands side by side (start-up time matters: every test starts a server)."""
    running = [subprocess.Popen(["openssl", *args], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
               for args in commands]
    for process in running:
        if process.wait() != 0:
            raise RuntimeError("openssl failed: %s" % process.args)


def make_certificates(work):
    def path(name):
        return os.path.join(work, name)

    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    local_names = "subjectAltName=DNS:localhost,IP:127.0.0.1"
    openssl_all(
        ["req", "-x509", *ec, "-keyout", path("ca.key"), "-out", path("ca.pem"), "-days", "2",
         "-subj", "/CN=Updater Test CA"],
        ["req", "-x509", *ec, "-keyout", path("self_signed.key"), "-out", path("self_signed.pem"), "-days", "2",
         "-subj", "/CN=localhost", "-addext", local_names],
        ["req", *ec, "-keyout", path("server.key"), "-out", path("server.csr"), "-subj", "/CN=localhost"])
    # One key pair serves the CA-signed certificates; they differ in names and dates only.
    signed = {"valid": (local_names, 2), "expired": (local_names, -1), "wrong_host": ("subjectAltName=DNS:wrong.example", 2)}
    for name, (names, _) in signed.items():
        with open(path(name + ".ext"), "w") as ext:
            ext.write(names + "\n")
        shutil.copyfile(path("server.key"), path(name + ".key"))
    # -days -1 puts notAfter one day before now: an expired certificate.
    openssl_all(*(["x509", "-req", "-in", path("server.csr"), "-CA", path("ca.pem"), "-CAkey", path("ca.key"),
                   "-set_serial", str(serial), "-days", str(days), "-extfile", path(name + ".ext"),
                   "-out", path(name + ".pem")]
                  for serial, (name, (_, days)) in enumerate(signed.items(), start=1)))
    return path


def tls_context(path, name, demand_client_certificate=False, tls10_only=False):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(path(name + ".pem"), path(name + ".key"))
    if tls10_only:
        context.set_ciphers("DEFAULT:@SECLEVEL=0")
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)  # deprecated is what it is for
            context.minimum_version = ssl.TLSVersion.TLSv1
            context.maximum_version = ssl.TLSVersion.TLSv1
    if demand_client_certificate:
        context.minimum_version = ssl.TLSVersion.TLSv1_3  # so the refusal names its reason
        context.verify_mode = ssl.CERT_REQUIRED
        context.load_verify_locations(path("ca.pem"))
    return context


def reason(status):
    try:
        return http.HTTPStatus(status).phrase
    except ValueError:
        return "Status"


BIG_SLICE = bytes(range(256)) * 4096  # 1 MiB


class Handler(socketserver.StreamRequestHandler):
    def setup(self):
        context = self.server.tls
        if context is not None:
            self.request.settimeout(10)
            self.request = context.wrap_socket(self.request, server_side=True, do_handshake_on_connect=False)
            try:
                self.request.do_handshake()
            except (ssl.SSLError, OSError):
                # Stay connected a moment so the client reads the alert rather than a reset.
                time.sleep(1)
                self.request.close()
                self.failed = True
                return
            self.request.settimeout(None)
        self.failed = False
        self.request.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        super().setup()

    def finish(self):
        if not self.failed:
            try:
                super().finish()
            except OSError:
                pass

    def handle(self):
        if self.failed:
            return
        try:
            while self.serve_one():
                pass
        except (OSError, ssl.SSLError):
            pass

    def serve_one(self):
        raw = b""
        while True:
            line = self.rfile.readline(65536)
            if not line:
                return False
            raw += line
            if line in (b"\r\n", b"\n"):
                break
        lines = raw.decode("latin-1").split("\r\n")
        self.method, target, _ = lines[0].split(" ", 2)
        self.headers = [tuple(part.strip() for part in line.split(":", 1)) for line in lines[1:] if ":" in line]
        self.raw = raw
        if self.method == "CONNECT":
            return self.tunnel(target)
        url = urlsplit(target)
        # Latin-1, so an escaped byte comes back as that byte (a Location with raw UTF-8, say).
        self.query = parse_qs(url.query, keep_blank_values=True, encoding="latin-1")
        route = getattr(self, "route_" + url.path.strip("/").split("/")[0].replace("-", "_"), self.route_r)
        if self.method == "HEAD" and self.param("get_only") == "1":
            return self.answer(200, b"", [], ["0"])
        return route()

    def tunnel(self, target):
        host, port = target.rsplit(":", 1)
        try:
            upstream = socket.create_connection((host, int(port)), timeout=5)
        except OSError:
            self.wfile.write(b"HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
            self.wfile.flush()
            return False
        self.wfile.write(b"HTTP/1.1 200 Connection established\r\nSet-Cookie: proxy=1\r\n\r\n")
        self.wfile.flush()
        client = self.request
        with upstream:
            while True:
                readable, _, _ = select.select([client, upstream], [], [], 30)
                if not readable:
                    return False
                for source in readable:
                    data = source.recv(65536)
                    if not data:
                        return False
                    (upstream if source is client else client).sendall(data)

    def param(self, name, default=None):
        values = self.query.get(name)
        return values[0] if values else default

    def header(self, name):
        for key, value in self.headers:
            if key.lower() == name.lower():
                return value
        return None

    def send_head(self, status, headers):
        head = "HTTP/1.1 %d %s\r\n" % (status, reason(status))
        head += "".join("%s: %s\r\n" % pair for pair in headers) + "\r\n"
        self.wfile.write(head.encode("latin-1"))
        self.wfile.flush()

    def answer(self, status, body=b"", headers=(), length=None):
        """length: None for the body's own, "none" for no field, or the raw values, one field each."""
        headers = list(headers)
        no_body = status in (204, 304) or 100 <= status < 200
        lengths = [str(len(body))] if length is None else [] if length == "none" else length
        if not no_body:
            headers += [("Content-Length", value) for value in lengths]
        self.send_head(status, headers)
        if self.method != "HEAD" and not no_body:
            self.wfile.write(body)
            self.wfile.flush()
        # The connection lasts only while what was sent is framed by its one true length.
        return self.method == "HEAD" or no_body or set(lengths) == {str(len(body))}

    def route_r(self):
        headers = [("Set-Cookie", value) for value in self.query.get("set", [])]
        expected = self.param("auth")
        if expected is not None:
            given = self.header("Authorization") or ""
            if given != "Basic " + base64.b64encode(expected.encode()).decode():
                offers = self.query.get("offer", ['Basic realm="updates"'])
                return self.answer(401, b"<html>login</html>",
                                   headers + [("WWW-Authenticate", offer) for offer in offers])
        if self.param("location") is not None:
            headers.append(("Location", self.param("location")))
        lengths = self.query.get("cl")
        if lengths == ["none"]:
            headers.append(("Connection", "close"))
        length = "none" if lengths == ["none"] else lengths
        return self.answer(int(self.param("status", "200")), self.param("body", "").encode(), headers, length)

    def route_chain(self):
        n = int(self.param("n", "0"))
        if n > 0:
            return self.answer(302, b"hop %d" % n, [("Location", "/chain?n=%d" % (n - 1))])
        return self.answer(200, b"final")

    def route_echo(self):
        return self.answer(200, self.raw)

    def route_blocks(self):
        sizes = [int(size) for size in self.param("sizes", "400,400,200").split(",")]
        chunked = self.param("chunked") == "1"
        framing = ("Transfer-Encoding", "chunked") if chunked else ("Content-Length", str(sum(sizes)))
        self.send_head(200, [framing])
        for size in sizes:
            block = b"b" * size
            self.wfile.write(b"%x\r\n%s\r\n" % (size, block) if chunked else block)
            self.wfile.flush()
            time.sleep(0.3)
        if chunked:
            self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
        return True

    def route_short(self):
        if self.param("chunked") == "1":
            self.send_head(200, [("Transfer-Encoding", "chunked")])
            self.wfile.write(b"28\r\n" + b"s" * 40 + b"\r\n")
            self.wfile.flush()
            return False
        self.send_head(200, [] if self.param("cl") == "none" else [("Content-Length", "100")])
        self.wfile.write(b"s" * 40)
        self.wfile.flush()
        return False

    def route_raw(self):
        self.wfile.write(self.param("head", "").encode("latin-1"))
        self.wfile.flush()
        return False

    def route_bighead(self):
        line = int(self.param("line", "0"))
        count = int(self.param("count", "0"))
        headers = [("X-Filler", "f" * line)] if line else []
        headers += [("X-Filler-%d" % i, "f" * 60) for i in range(count)]
        return self.answer(200, b"body", headers)

    def route_loop(self):
        target = self.raw.split(b" ", 2)[1].decode("latin-1")
        return self.answer(int(self.param("status", "302")), b"again", [("Location", target)])

    def route_file(self):
        with open(self.param("path"), "rb") as package:
            body = package.read()
        if self.param("cl") == "none":
            self.send_head(200, [("Connection", "close")])
            if self.method != "HEAD":
                self.wfile.write(body)
                self.wfile.flush()
            return False
        return self.answer(200, body)

    def route_stall(self):
        if self.param("head") == "1":
            self.send_head(200, [("Content-Length", "100")])
            self.wfile.write(b"t" * 10)
            self.wfile.flush()
        time.sleep(30)
        return False

    def route_trickle(self):
        n = int(self.param("n", "5"))
        every = float(self.param("every", "1.5"))
        self.send_head(200, [("Content-Length", str(n))])
        if self.method == "HEAD":
            return True
        for _ in range(n):
            time.sleep(every)
            self.wfile.write(b"t")
            self.wfile.flush()
        return True

    def route_big(self):
        n = int(self.param("n", "0"))
        self.send_head(200, [("Content-Length", str(n))])
        if self.method == "HEAD":
            return True
        view = memoryview(BIG_SLICE)
        while n > 0:
            part = view[: min(n, len(BIG_SLICE))]
            self.wfile.write(part)
            n -= len(part)
        self.wfile.flush()
        return True


class SilentHandler(socketserver.BaseRequestHandler):
    def handle(self):
        self.request.settimeout(60)
        try:
            while self.request.recv(4096):
                pass
        except OSError:
            pass


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, tls, handler=Handler):
        self.tls = tls
        super().__init__(("127.0.0.1", 0), handler)


def main():
    path = make_certificates(sys.argv[1])
    servers = {
        "http": Server(None),
        "https": Server(tls_context(path, "valid")),
        "expired": Server(tls_context(path, "expired")),
        "self_signed": Server(tls_context(path, "self_signed")),
        "wrong_host": Server(tls_context(path, "wrong_host")),
        "client_cert": Server(tls_context(path, "valid", demand_client_certificate=True)),
        "old_tls": Server(tls_context(path, "valid", tls10_only=True)),
        "silent": Server(None, SilentHandler),
    }
    for server in servers.values():
        threading.Thread(target=server.serve_forever, daemon=True).start()
    ports = {name: server.server_address[1] for name, server in servers.items()}
    print(json.dumps({"ports": ports, "ca": path("ca.pem")}), flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    main()
