#!/usr/bin/env python3
"""Local HTTP/1.1 server for the network tests and benchmarks (standard library only).

Listens on 127.0.0.1, prints "PORT <n>" on its first output line, and serves until its standard
input closes or --lifetime seconds have passed. With --tls it speaks TLS with the given
certificate (at most TLS 1.1 or 1.2 with --max-tls) and reports the name the client sent
(SNI) in "X-SNI"; with --client-ca it asks for a client certificate (required with
--require-client-cert) and reports the verified subject in "X-Client-Cert".

Requests are parsed strictly (request line, headers, a Content-Length or chunked body) and
connections are kept alive. Every reply carries "X-Connection-Id" (counting accepted
connections) and "X-Request-Index" (counting requests on the connection).

Routes (query parameters in brackets):
  /echo                      the raw request (head and body as received)
  /body                      the decoded request body
  /len [size close]          size bytes with Content-Length; with close=1 "Connection: close"
                             and the connection ends after the reply
  /chunked [size chunk ext trailer]   size bytes in chunks, with extensions / a trailer
  /status [code body]        that status; 1xx, 204 and 304 without a body
  /head-len [size]           Content-Length: size, and no body for a HEAD request
  /interim                   "100 Continue" before a 200
  /http10 [body length]      an HTTP/1.0 reply without a length (with length=1: with one), then
                             close
  /raw [hex]                 exactly these bytes, then close
  /drip [size delay]         Content-Length size, one byte every delay seconds
  /silent                    reads the request, answers nothing
  /close-mid-body [size sent]         announces size bytes, sends sent, closes
  /close-mid-chunk           a chunk cut short, then close
  /huge-length [value sent]  Content-Length: value, sent bytes, then close
  /endless-header            a header line that never ends
  /many-headers [count]      count header lines
  /bad-chunk [kind]          kind: hex, overflow, long, crlf, trailer, negative
  /encoding [value]          Content-Encoding: value
  /te [value]                Transfer-Encoding: value
  /both [size]               chunked body that also announces a wrong Content-Length
  /blob [size mode]          size bytes of a shared buffer, mode "length" or "chunked"
"""

import argparse
import http
import itertools
import json
import os
import socket
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse
import warnings

warnings.filterwarnings("ignore", category=DeprecationWarning)

MAX_LINE = 65536
MAX_HEADERS = 200
IO_TIMEOUT = 30

connection_ids = itertools.count(1)
handshake_names = threading.local()
blob_cache = {}
blob_lock = threading.Lock()


def pattern(size):
    base = bytes((i * 7 + 13) % 251 for i in range(251))
    reps = size // len(base) + 1
    return (base * reps)[:size]


def blob(size):
    with blob_lock:
        data = blob_cache.get(size)
        if data is None:
            data = pattern(size)
            blob_cache[size] = data
        return data


class BadRequest(Exception):
    pass


class Reader:
    def __init__(self, sock):
        self.sock = sock
        self.buf = b""
        self.raw = bytearray()

    def _fill(self):
        data = self.sock.recv(65536)
        if not data:
            raise EOFError()
        self.buf += data

    def line(self):
        while True:
            i = self.buf.find(b"\n")
            if i >= 0:
                line, self.buf = self.buf[: i + 1], self.buf[i + 1 :]
                self.raw += line
                if not line.endswith(b"\r\n"):
                    raise BadRequest("bare line feed")
                return line[:-2]
            if len(self.buf) > MAX_LINE:
                raise BadRequest("line too long")
            self._fill()

    def exact(self, n):
        while len(self.buf) < n:
            self._fill()
        data, self.buf = self.buf[:n], self.buf[n:]
        self.raw += data
        return data


def read_request(reader):
    """Returns (method, target, headers list, decoded body, raw bytes) or None at a clean end."""
    reader.raw = bytearray()
    try:
        line = reader.line()
    except EOFError:
        return None
    parts = line.decode("latin-1").split(" ")
    if len(parts) != 3 or parts[2] != "HTTP/1.1" or not parts[0].isupper():
        raise BadRequest("bad request line: %r" % line)
    method, target, _ = parts
    headers = []
    while True:
        line = reader.line()
        if not line:
            break
        if len(headers) >= MAX_HEADERS:
            raise BadRequest("too many headers")
        name, sep, value = line.decode("latin-1").partition(":")
        if not sep or not name or name != name.strip():
            raise BadRequest("bad header line: %r" % line)
        headers.append((name, value.strip(" \t")))
    lower = {}
    for name, value in headers:
        lower.setdefault(name.lower(), []).append(value)
    if "host" not in lower or len(lower["host"]) != 1:
        raise BadRequest("exactly one Host header is required")
    body = b""
    te = lower.get("transfer-encoding")
    if te:
        if te != ["chunked"] or "content-length" in lower:
            raise BadRequest("bad transfer encoding")
        pieces = []
        while True:
            size_line = reader.line().decode("latin-1")
            size_text = size_line.split(";", 1)[0].strip()
            if not size_text or any(c not in "0123456789abcdefABCDEF" for c in size_text):
                raise BadRequest("bad chunk size: %r" % size_line)
            size = int(size_text, 16)
            if size == 0:
                while reader.line():
                    pass
                break
            pieces.append(reader.exact(size))
            if reader.exact(2) != b"\r\n":
                raise BadRequest("chunk not followed by CRLF")
        body = b"".join(pieces)
    elif "content-length" in lower:
        values = lower["content-length"]
        if len(set(values)) != 1 or not values[0].isdigit():
            raise BadRequest("bad content length")
        body = reader.exact(int(values[0]))
    return method, target, headers, body, bytes(reader.raw)


class Handler(socketserver.BaseRequestHandler):
    def setup(self):
        self.conn_id = next(connection_ids)
        self.sock = self.request
        self.sock.settimeout(IO_TIMEOUT)
        self.client_cert = "none"
        self.sni = "none"
        if self.server.tls_context is not None:
            handshake_names.name = "none"
            try:
                self.sock = self.server.tls_context.wrap_socket(self.sock, server_side=True)
            except (ssl.SSLError, OSError) as e:
                self.sock = None
                log("handshake refused: %s" % e)
                return
            self.sni = handshake_names.name
            cert = self.sock.getpeercert()
            if cert:
                subject = dict(x[0] for x in cert.get("subject", ()))
                self.client_cert = subject.get("commonName", "unnamed")

    def handle(self):
        if self.sock is None:
            return
        reader = Reader(self.sock)
        index = 0
        try:
            while True:
                try:
                    request = read_request(reader)
                except BadRequest as e:
                    log("bad request: %s" % e)
                    self.send_reply(400, b"bad request: %s\n" % str(e).encode(), {}, close=True)
                    return
                if request is None:
                    return
                index += 1
                method, target, headers, body, raw = request
                keep = self.route(method, target, headers, body, raw, index)
                if not keep or any(n.lower() == "connection" and v.lower() == "close" for n, v in headers):
                    return
        except (EOFError, ConnectionError, socket.timeout, ssl.SSLError, BrokenPipeError):
            return
        except OSError:
            return

    def finish(self):
        if self.sock is not None:
            try:
                self.sock.close()
            except OSError:
                pass

    # --- replies ---------------------------------------------------------------------------

    def common(self, index):
        return [("X-Connection-Id", str(self.conn_id)), ("X-Request-Index", str(index)),
                ("X-Client-Cert", self.client_cert), ("X-SNI", self.sni)]

    def head(self, status, reason, headers, version="HTTP/1.1"):
        lines = ["%s %d %s" % (version, status, reason)]
        lines += ["%s: %s" % h for h in headers]
        return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1")

    def send_reply(self, status, body, extra, close=False, index=0, no_body=False):
        headers = self.common(index) + list(extra.items())
        if not no_body:
            headers.append(("Content-Length", str(len(body))))
        if close:
            headers.append(("Connection", "close"))
        else:
            headers.append(("Connection", "keep-alive"))
        self.sock.sendall(self.head(status, phrase(status), headers) + (b"" if no_body else body))

    def reply_json(self, status, value, index):
        """Replies with `value` as JSON and keeps the connection (returns True)."""
        body = json.dumps(value).encode()
        self.send_reply(status, body, {"Content-Type": "application/json"}, index=index)
        return True

    def route(self, method, target, headers, body, raw, index):
        url = urllib.parse.urlsplit(target)
        q = query_values(url)
        path = url.path
        num = lambda key, default: int(q.get(key, default))
        send = self.sock.sendall
        common = self.common(index)

        if path == "/echo":
            self.send_reply(200, raw, {"Content-Type": "application/octet-stream"}, index=index)
        elif path == "/body":
            self.send_reply(200, body, {"Content-Type": "text/plain; charset=utf-8"}, index=index)
        elif path == "/len":
            data = pattern(num("size", 100))
            if method == "HEAD":
                send(self.head(200, "OK", common + [("Content-Length", str(len(data)))]))
            elif q.get("close"):
                self.send_reply(200, data, {}, close=True, index=index)
                return False
            else:
                self.send_reply(200, data, {}, index=index)
        elif path == "/head-len":
            size = num("size", 100)
            send(self.head(200, "OK", common + [("Content-Length", str(size))]))
            if method != "HEAD":
                send(pattern(size))
        elif path == "/chunked":
            size, chunk = num("size", 100), max(1, num("chunk", 37))
            data = pattern(size)
            out = [self.head(200, "OK", common + [("Transfer-Encoding", "chunked")])]
            for i in range(0, size, chunk):
                piece = data[i : i + chunk]
                ext = ";name=value;flag" if q.get("ext") else ""
                out.append(b"%x%s\r\n" % (len(piece), ext.encode()) + piece + b"\r\n")
            out.append(b"0\r\n" + (b"X-Trailer: yes\r\n" if q.get("trailer") else b"") + b"\r\n")
            send(b"".join(out))
        elif path == "/status":
            code = num("code", 200)
            text = q.get("body", "").encode()
            if 100 <= code < 200 or code in (204, 304):
                extra = [("Content-Length", "5")] if q.get("lie") else []
                send(self.head(code, "Status", common + extra))
                if code == 101:
                    return False
            else:
                send(self.head(code, "Status", common + [("Content-Length", str(len(text)))]) + text)
        elif path == "/interim":
            send(b"HTTP/1.1 100 Continue\r\n\r\n")
            self.send_reply(200, b"after interim", {}, index=index)
        elif path == "/http10":
            text = q.get("body", "old server").encode()
            length = [("Content-Length", str(len(text)))] if q.get("length") else []
            send(self.head(200, "OK", common + [("Content-Type", "text/plain")] + length, version="HTTP/1.0") + text)
            return False
        elif path == "/raw":
            send(bytes.fromhex(q.get("hex", "")))
            return False
        elif path == "/drip":
            size, delay = num("size", 10), float(q.get("delay", "0.05"))
            send(self.head(200, "OK", common + [("Content-Length", str(size))]))
            for b in pattern(size):
                time.sleep(delay)
                send(bytes([b]))
        elif path == "/silent":
            deadline = time.time() + float(q.get("hold", "10"))
            while time.time() < deadline:
                try:
                    self.sock.settimeout(max(0.05, deadline - time.time()))
                    if not self.sock.recv(65536):
                        break
                except socket.timeout:
                    break
            return False
        elif path == "/close-mid-body":
            size, sent = num("size", 1000), num("sent", 100)
            send(self.head(200, "OK", common + [("Content-Length", str(size))]) + pattern(sent))
            return False
        elif path == "/close-mid-chunk":
            send(self.head(200, "OK", common + [("Transfer-Encoding", "chunked")]) + b"5\r\nabcde\r\n10\r\nshort")
            return False
        elif path == "/huge-length":
            send(self.head(200, "OK", common + [("Content-Length", q.get("value", "4000000000"))])
                 + pattern(num("sent", 10)))
            return False
        elif path == "/endless-header":
            send(b"HTTP/1.1 200 OK\r\nX-Endless: ")
            deadline = time.time() + 20
            while time.time() < deadline:
                send(b"a" * 4096)
        elif path == "/many-headers":
            count = num("count", 100000)
            send(b"HTTP/1.1 200 OK\r\n")
            for i in range(0, count, 1000):
                send(b"".join(b"X-H%d: v\r\n" % j for j in range(i, min(count, i + 1000))))
            send(b"Content-Length: 0\r\n\r\n")
        elif path == "/bad-chunk":
            kind = q.get("kind", "hex")
            bodies = {
                "hex": b"zz\r\nabc\r\n0\r\n\r\n",
                "negative": b"-5\r\nabcde\r\n0\r\n\r\n",
                "overflow": b"8000000000000000\r\nabc",
                "long": b"1" + b"0" * 100 + b"\r\n",
                "crlf": b"3\r\nabcXY\r\n0\r\n\r\n",
                "trailer": b"3\r\nabc\r\n0\r\nX-Trailer: yes\r\n\r\n",
            }
            send(self.head(200, "OK", common + [("Transfer-Encoding", "chunked")]) + bodies[kind])
            return False
        elif path == "/encoding":
            text = b"encoded?"
            send(self.head(200, "OK", common + [("Content-Encoding", q.get("value", "gzip")),
                                                ("Content-Length", str(len(text)))]) + text)
        elif path == "/te":
            send(self.head(200, "OK", common + [("Transfer-Encoding", q.get("value", "gzip"))]) + b"abc")
            return False
        elif path == "/both":
            size = num("size", 9)
            data = pattern(size)
            send(self.head(200, "OK", common + [("Transfer-Encoding", "chunked"), ("Content-Length", "3")])
                 + b"%x\r\n" % size + data + b"\r\n0\r\n\r\n")
        elif path == "/blob":
            size = num("size", 1 << 20)
            data = blob(size)
            view = memoryview(data)
            if q.get("mode", "length") == "chunked":
                send(self.head(200, "OK", common + [("Transfer-Encoding", "chunked")]))
                step = 65536
                for i in range(0, size, step):
                    piece = view[i : i + step]
                    send(b"%x\r\n" % len(piece))
                    send(piece)
                    send(b"\r\n")
                send(b"0\r\n\r\n")
            else:
                send(self.head(200, "OK", common + [("Content-Length", str(size))]))
                send(view)
        else:
            self.send_reply(404, b"no such route\n", {}, index=index)
        return True


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True
    request_queue_size = 64


def query_values(url):
    """The query of a split URL as a dict, the last value of each name (blank values kept)."""
    return {k: v[-1] for k, v in urllib.parse.parse_qs(url.query, keep_blank_values=True).items()}


def phrase(status):
    try:
        return http.HTTPStatus(status).phrase
    except ValueError:
        return "Unknown"


def log(text):
    sys.stderr.write("http_test_server: %s\n" % text)
    sys.stderr.flush()


def serve(server, lifetime):
    """Serves on a thread, prints "PORT <n>", and ends the process when standard input closes or
    after `lifetime` seconds; with `lifetime` 0 it serves until killed."""
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    sys.stdout.write("PORT %d\n" % server.server_address[1])
    sys.stdout.flush()

    def watch_stdin():
        try:
            while sys.stdin.buffer.read(1):
                pass
        except (OSError, ValueError):
            return
        if lifetime > 0:
            os._exit(0)

    threading.Thread(target=watch_stdin, daemon=True).start()
    if lifetime > 0:
        time.sleep(lifetime)
        os._exit(0)
    thread.join()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--tls", action="store_true")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--client-ca")
    parser.add_argument("--require-client-cert", action="store_true")
    parser.add_argument("--max-tls", choices=["1.1", "1.2"])
    parser.add_argument("--lifetime", type=float, default=110)
    args = parser.parse_args()

    server = Server(("127.0.0.1", args.port), Handler)
    server.tls_context = None
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        if args.client_ca:
            context.load_verify_locations(args.client_ca)
            context.verify_mode = ssl.CERT_REQUIRED if args.require_client_cert else ssl.CERT_OPTIONAL
        if args.max_tls == "1.1":
            context.set_ciphers("DEFAULT:@SECLEVEL=0")
            context.minimum_version = ssl.TLSVersion.TLSv1
            context.maximum_version = ssl.TLSVersion.TLSv1_1
        elif args.max_tls == "1.2":
            context.maximum_version = ssl.TLSVersion.TLSv1_2

        def remember_name(sock, name, ctx):
            handshake_names.name = name or "none"

        context.sni_callback = remember_name
        server.tls_context = context

    serve(server, args.lifetime)


if __name__ == "__main__":
    main()
