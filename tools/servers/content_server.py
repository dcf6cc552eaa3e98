#!/usr/bin/env python3
"""Local content update server for the tests and the demo (standard library only).

Speaks the content updater's protocol over plain HTTP on 127.0.0.1, on the request parsing of
http_test_server.py. Prints "PORT <n>" first and serves until its standard input closes or
--lifetime seconds have passed (--lifetime 0: until killed).

Content comes from a folder (--content DIR), read anew for every request:
  DIR/<game>/<part>/<platform>/<file path>   part is "all" (common) or a language code
A content id without a folder lists no files.

API (under /asset/application):
  GET  /<game>/<part>/<platform>?appBuildNumber=&vqlibBuildNumber=&ab=[&packages[i]=]
       200 {"currentBuildNumber": N (with --build N), "files": [{"filename", "sha1", "size"}]}
  POST /file/multiget   body {"files": [sha1, ...]}: 200, binary: total and count (unsigned 64-bit
       little-endian), then per blob its 40-character hash, its size and its bytes

Every request outside /control/ is checked against what the game's updater sends: one of the two
requests above; the listing's query parameters named and ordered as shown (decimal numbers, the
packages counted from 0), no body; the multi-file request without a query, chunked with
"Content-Type: application/json", its body exactly {"files":[...]} without white space, the hashes
40 lower-case hexadecimal digits, distinct and ascending; "Connection: keep-alive" on both.
Anything else gets 400 with the reason, before any injected fault.

Test controls (only with --control):
  POST /control/fail?path=P&status=S&count=N  the next N requests to path P (without the query)
                                              answer S instead: a status number, "error" (200 with
                                              {"error"} and files), "close" (no reply), "corrupt"
                                              (a multi-file reply with one flipped byte), "cut"
                                              (a multi-file reply that stops half way), "slow" (a
                                              multi-file reply sent at 4 KiB per 0.2 s)
  POST /control/listing?path=P                body: the JSON reply served for path P from now on
  POST /control/build?number=N                "currentBuildNumber" from now on (-1: none)
  GET  /control/log                           every request so far:
                                              [{"method", "path", "query", "body", "connection"}]
"""

import argparse
import hashlib
import json
import os
import struct
import sys
import threading
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import http_test_server as base  # noqa: E402
import wire_checks as wire  # noqa: E402

PREFIX = "/asset/application"
lock = threading.Lock()
state = {"faults": {}, "listings": {}, "log": [], "build": None}
options = None


def content_files(game, part, platform):
    """(name, sha1, size, path) of every file below the content id's folder, sorted by name."""
    top = os.path.realpath(os.path.join(options.content, game, part, platform))
    if not top.startswith(os.path.realpath(options.content) + os.sep) or not os.path.isdir(top):
        return []
    found = []
    for folder, _, names in os.walk(top):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                data = f.read()
            rel = os.path.relpath(path, top).replace(os.sep, "/")
            found.append((rel, hashlib.sha1(data).hexdigest(), len(data), path))
    return sorted(found)


def check_listing_query(query):
    pairs = wire.query_pairs(query)
    names = [n for n, _ in pairs]
    if names[:3] != ["appBuildNumber", "vqlibBuildNumber", "ab"]:
        return "query parameters %r, expected appBuildNumber, vqlibBuildNumber, ab first" % names
    for name, value in pairs[:3]:
        if value is None or not wire.DECIMAL.match(value):
            return "%s is not a decimal number" % name
    for i, (name, _) in enumerate(pairs[3:]):
        if name != "packages[%d]" % i:
            return "query parameter %r where packages[%d] belongs" % (name, i)
    return None


def check_multiget_body(body):
    pairs = wire.members(body)
    if pairs is None or [n for n, _ in pairs] != ["files"] or not isinstance(pairs[0][1], list):
        return "the body must be an object with the one member \"files\", an array"
    hashes = pairs[0][1]
    if not all(isinstance(h, str) and wire.HEX40.match(h) for h in hashes):
        return "a file hash that is not 40 lower-case hexadecimal digits"
    if hashes != sorted(set(hashes)):
        return "the hashes must be distinct and ascending"
    if body != ('{"files":[%s]}' % ",".join('"%s"' % h for h in hashes)).encode():
        return "white space in the body"
    return None


def check_request(method, path, query, headers, body):
    """None when the request is one the game's updater sends, else the reason it is not."""
    if not path.startswith(PREFIX + "/"):
        return "no such route: %s" % path
    rest = path[len(PREFIX) + 1:]
    listing = rest != "file/multiget"
    if listing and (len(rest.split("/")) != 3 or "" in rest.split("/")):
        return "no such route: %s" % path
    if method != ("GET" if listing else "POST"):
        return "method %s, expected %s" % (method, "GET" if listing else "POST")
    problem = (wire.check_connection(headers, "keep-alive")
               or wire.check_body_headers(headers, not listing, "application/json"))
    if problem:
        return problem
    if listing:
        return check_listing_query(query)
    if query:
        return "the multi-file request has no query"
    return check_multiget_body(body)


def all_blobs():
    blobs = {}
    for folder, _, names in os.walk(options.content):
        for name in names:
            with open(os.path.join(folder, name), "rb") as f:
                data = f.read()
            blobs[hashlib.sha1(data).hexdigest()] = data
    return blobs


class ContentHandler(base.Handler):
    def route(self, method, target, headers, body, raw, index):
        url = urllib.parse.urlsplit(target)
        q = base.query_values(url)
        path = url.path

        if path.startswith("/control/"):
            if not options.control:
                return self.reply_json(404, {"error": "no such route"}, index)
            return self.control(method, path, q, body, index)

        with lock:
            state["log"].append({"method": method, "path": path, "query": url.query,
                                 "body": body.decode("utf-8", "replace"), "connection": self.conn_id})
            fault = state["faults"].get(path)
            if fault and fault[1] > 0:
                fault[1] -= 1
                kind = fault[0]
            else:
                kind = None
            listing = state["listings"].get(path)
            build = state["build"]
        problem = check_request(method, path, url.query, headers, body)
        if problem is not None:
            base.log("refused: %s %s: %s" % (method, path, problem))
            return self.reply_json(400, {"error": problem}, index)
        if kind == "close":
            return False
        if kind is not None and kind.isdigit():
            return self.reply_json(int(kind), {"error": "injected"}, index)

        rest = path[len(PREFIX) + 1:]
        if rest == "file/multiget":
            return self.multiget(body, kind, index)
        parts = rest.split("/")
        if listing is not None:
            self.send_reply(200, listing.encode(), {"Content-Type": "application/json"}, index=index)
            return True
        reply = {"files": [{"filename": n, "sha1": h, "size": s} for n, h, s, _ in content_files(*parts)]}
        if build is not None:
            reply["currentBuildNumber"] = build
        if kind == "error":
            reply["error"] = "injected"
        return self.reply_json(200, reply, index)

    def multiget(self, body, kind, index):
        try:
            wanted = json.loads(body.decode("utf-8"))["files"]
            if not isinstance(wanted, list) or not all(isinstance(h, str) for h in wanted):
                raise ValueError("bad files")
        except (ValueError, KeyError, TypeError, UnicodeDecodeError):
            return self.reply_json(400, {"error": "bad request"}, index)
        blobs = all_blobs()
        pieces = []
        total = 0
        for h in wanted:
            data = blobs.get(h)
            if data is None:
                continue
            if kind == "corrupt" and data:
                data = bytes([data[0] ^ 0xFF]) + data[1:]
            pieces.append(h.encode("ascii") + struct.pack("<Q", len(data)) + data)
            total += len(data)
        reply = struct.pack("<QQ", total, len(pieces)) + b"".join(pieces)
        head = self.common(index) + [("Content-Type", "application/octet-stream"),
                                     ("Content-Length", str(len(reply))), ("Connection", "keep-alive")]
        self.sock.sendall(self.head(200, "OK", head))
        if kind == "cut":
            self.sock.sendall(reply[: len(reply) // 2])
            return False
        if kind == "slow":
            for i in range(0, len(reply), 4096):
                self.sock.sendall(reply[i:i + 4096])
                time.sleep(0.2)
            return True
        self.sock.sendall(reply)
        return True

    def control(self, method, path, q, body, index):
        with lock:
            if path == "/control/fail" and method == "POST":
                state["faults"][q.get("path", "")] = [q.get("status", "500"), int(q.get("count", "1"))]
                return self.reply_json(200, {}, index)
            if path == "/control/listing" and method == "POST":
                state["listings"][q.get("path", "")] = body.decode("utf-8")
                return self.reply_json(200, {}, index)
            if path == "/control/build" and method == "POST":
                number = int(q.get("number", "-1"))
                state["build"] = None if number < 0 else number
                return self.reply_json(200, {}, index)
            if path == "/control/log":
                return self.reply_json(200, state["log"], index)
        return self.reply_json(404, {"error": "no such route"}, index)


def main():
    global options
    parser = argparse.ArgumentParser(description="Local content update server")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--content", required=True, help="folder of <game>/<part>/<platform>/<files>")
    parser.add_argument("--build", type=int, help="currentBuildNumber of every listing")
    parser.add_argument("--control", action="store_true", help="enable the /control/ test routes")
    parser.add_argument("--lifetime", type=float, default=110)
    options = parser.parse_args()
    state["build"] = options.build

    server = base.Server(("127.0.0.1", options.port), ContentHandler)
    server.tls_context = None
    base.serve(server, options.lifetime)


if __name__ == "__main__":
    main()
