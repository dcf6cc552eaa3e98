#!/usr/bin/env python3
"""Local family account server for the tests and the demo (standard library only).

Speaks the account API over HTTPS (or plain HTTP without --tls) on 127.0.0.1, on the request
parsing and TLS set-up of http_test_server.py. Prints "PORT <n>" first and serves until its
standard input closes or --lifetime seconds have passed (--lifetime 0: until killed).

Accounts, children and points come from a JSON store file (--store):
  {"accounts": [{"email": "...", "password": "...", "points": 120,
                 "children": [{"uuid": "...", "name": "...", "birthDay": "2019-04-01",
                               "gender": "f", "color": "FF8000", "avatarId": 3, "points": 40,
                               "avatar": {"instances": {"280x280": {"url": "{base}/avatars/mia.png"}}}}]}]}
"{base}" in a text stands for this server's own address. With --save the store file is
rewritten (temporary file and rename) after every change.

API (under /api; the login travels in the query, as the client sends it):
  GET  /api/user/me?email=&password=          200 {"email", "points"} | 403
  GET  /api/child?email=&password=            200 {"children": [...]} | 403
  PUT  /api/achievement?email=&password=      body {"achievement": id[, "child": uuid]}: 200 {} | 400 | 403
  POST /api/user/password/forgot?email=       200 {} | 404
  PUT  /api/user                              body {"email", "password"}: 200 {} | 400 | 409
  GET  /avatars/<name>                        a picture of --avatars DIR | 404

Every request to /api/ and /avatars/ is checked against what the game's client sends: the method
and path of one of the requests above, its query parameter names in that order, no "Connection"
header, a chunked body with "Content-Type: application/json" exactly for the PUT and POST requests,
and the body's members (names, order, kinds; no white space but the one blank the registration
body has). Anything else gets 400 with the reason, before any injected fault.

Test controls (only with --control):
  POST /control/fail?path=P&status=S&count=N  the next N requests to path P answer S instead: a
                                              status number, "malformed" (200 with a body that
                                              is not JSON) or "close" (no reply at all)
  GET  /control/log                           every API request so far: [{"method","path","body"}]
                                              (the query is left out)
  GET  /control/achievements                  {"<email>": [[child or "", achievement], ...]}
"""

import argparse
import json
import os
import socketserver
import ssl
import sys
import threading
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import http_test_server as base  # noqa: E402
import wire_checks as wire  # noqa: E402

# path: (method, query parameter names, body kind)
ROUTES = {
    "/api/user/me": ("GET", ["email", "password"], None),
    "/api/child": ("GET", ["email", "password"], None),
    "/api/achievement": ("PUT", ["email", "password"], "achievement"),
    "/api/user/password/forgot": ("POST", ["email"], "forgot"),
    "/api/user": ("PUT", [], "registration"),
}


def check_request(method, path, query, headers, body):
    """None when the request is one the game's client sends, else the reason it is not."""
    if path.startswith("/avatars/"):
        expected, names, kind = "GET", [], None
    elif path in ROUTES:
        expected, names, kind = ROUTES[path]
    else:
        return "no such route: %s" % path
    if method != expected:
        return "method %s, expected %s" % (method, expected)
    problem = (wire.check_query(query, names) or wire.check_connection(headers, None)
               or wire.check_body_headers(headers, kind is not None, "application/json"))
    if problem:
        return problem
    if kind == "achievement":
        return wire.check_members(body, [("achievement", str), ("child", (str, "optional"))])
    if kind == "forgot":
        return None if body == b"{}" else "the body must be {}"
    if kind == "registration":
        problem = wire.check_members(body, [("email", str), ("password", str)], compact=False)
        if problem:
            return problem
        text = body.decode("utf-8")
        blanks = wire.blanks_outside_strings(text)
        if len(blanks) != 1 or text[blanks[0] - 1] != ",":
            return "the registration body has one blank, after its comma"
    return None

lock = threading.Lock()
state = {"store": {"accounts": []}, "faults": {}, "log": [], "sent": {}}
options = None


def log(text):
    sys.stderr.write("account_server: %s\n" % text)
    sys.stderr.flush()


def save_store():
    if not options.save:
        return
    tmp = options.store + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(state["store"], f, indent=2)
        f.flush()
        os.fsync(f.fileno())
    os.replace(tmp, options.store)


def find_account(email):
    for account in state["store"].get("accounts", []):
        if account.get("email") == email:
            return account
    return None


def check_login(q):
    account = find_account(q.get("email", ""))
    if account is None or not q.get("password") or account.get("password") != q.get("password"):
        return None
    return account


def fill_base(value, own):
    if isinstance(value, str):
        return value.replace("{base}", own)
    if isinstance(value, list):
        return [fill_base(v, own) for v in value]
    if isinstance(value, dict):
        return {k: fill_base(v, own) for k, v in value.items()}
    return value


class AccountHandler(base.Handler):
    def own_base(self):
        scheme = "https" if self.server.tls_context is not None else "http"
        return "%s://127.0.0.1:%d" % (scheme, self.server.server_address[1])

    def route(self, method, target, headers, body, raw, index):
        url = urllib.parse.urlsplit(target)
        q = base.query_values(url)
        path = url.path

        if path.startswith("/control/"):
            if not options.control:
                return self.reply_json(404, {"error": "no such route"}, index)
            return self.control(method, path, q, index)

        with lock:
            if path.startswith("/api/"):
                state["log"].append({"method": method, "path": path, "body": body.decode("utf-8", "replace")})
        problem = check_request(method, path, url.query, headers, body)
        if problem is not None:
            log("refused: %s %s: %s" % (method, path, problem))
            return self.reply_json(400, {"error": problem}, index)
        with lock:
            fault = state["faults"].get(path)
            if fault and fault[1] > 0:
                fault[1] -= 1
                kind = fault[0]
            else:
                kind = None
        if kind == "close":
            return False
        if kind == "malformed":
            self.send_reply(200, b"{\"children\": [unterminated", {"Content-Type": "application/json"}, index=index)
            return True
        if kind is not None:
            return self.reply_json(int(kind), {"error": "injected"}, index)

        if path.startswith("/avatars/"):
            return self.avatar(path[len("/avatars/"):], index)
        if path == "/api/user/me":
            with lock:
                account = check_login(q)
                if account is None:
                    return self.reply_json(403, {"error": "bad login"}, index)
                return self.reply_json(200, {"email": account["email"], "points": account.get("points", 0)}, index)
        if path == "/api/child":
            with lock:
                account = check_login(q)
                if account is None:
                    return self.reply_json(403, {"error": "bad login"}, index)
                children = fill_base(account.get("children", []), self.own_base())
                return self.reply_json(200, {"children": children}, index)
        if path == "/api/achievement":
            return self.achievement(q, body, index)
        if path == "/api/user/password/forgot":
            with lock:
                known = find_account(q.get("email", "")) is not None
            return self.reply_json(200 if known else 404, {}, index)
        return self.register(body, index)

    def achievement(self, q, body, index):
        try:
            data = json.loads(body.decode("utf-8"))
            achievement = data["achievement"]
            child = data.get("child", "")
            if not isinstance(achievement, str) or not achievement or not isinstance(child, str):
                raise ValueError("bad members")
        except (ValueError, KeyError, TypeError, UnicodeDecodeError):
            return self.reply_json(400, {"error": "bad achievement"}, index)
        with lock:
            account = check_login(q)
            if account is None:
                return self.reply_json(403, {"error": "bad login"}, index)
            if child and child not in [c.get("uuid") for c in account.get("children", [])]:
                return self.reply_json(400, {"error": "unknown child"}, index)
            state["sent"].setdefault(account["email"], []).append([child, achievement])
            account.setdefault("achievements", []).append({"child": child, "achievement": achievement})
            save_store()
        return self.reply_json(200, {}, index)

    def register(self, body, index):
        try:
            data = json.loads(body.decode("utf-8"))
            email, password = data["email"], data["password"]
            if not isinstance(email, str) or not isinstance(password, str) or not email or not password:
                raise ValueError("bad members")
        except (ValueError, KeyError, TypeError, UnicodeDecodeError):
            return self.reply_json(400, {"error": "bad registration"}, index)
        with lock:
            if find_account(email) is not None:
                return self.reply_json(409, {"error": "exists"}, index)
            state["store"].setdefault("accounts", []).append(
                {"email": email, "password": password, "points": 0, "children": []})
            save_store()
        return self.reply_json(200, {}, index)

    def avatar(self, name, index):
        if not options.avatars or not name or "/" in name or name.startswith("."):
            return self.reply_json(404, {"error": "no such picture"}, index)
        try:
            with open(os.path.join(options.avatars, name), "rb") as f:
                data = f.read()
        except OSError:
            return self.reply_json(404, {"error": "no such picture"}, index)
        self.send_reply(200, data, {"Content-Type": "image/png"}, index=index)
        return True

    def control(self, method, path, q, index):
        with lock:
            if path == "/control/fail" and method == "POST":
                state["faults"][q.get("path", "")] = [q.get("status", "500"), int(q.get("count", "1"))]
                return self.reply_json(200, {}, index)
            if path == "/control/log":
                return self.reply_json(200, state["log"], index)
            if path == "/control/achievements":
                return self.reply_json(200, state["sent"], index)
        return self.reply_json(404, {"error": "no such route"}, index)


def main():
    global options
    parser = argparse.ArgumentParser(description="Local family account server")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--store", required=True, help="JSON file of accounts, children and points")
    parser.add_argument("--save", action="store_true", help="rewrite the store file after changes")
    parser.add_argument("--avatars", help="folder of the pictures served under /avatars/")
    parser.add_argument("--tls", action="store_true")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--client-ca", help="require a client certificate issued by this CA")
    parser.add_argument("--control", action="store_true", help="enable the /control/ test routes")
    parser.add_argument("--lifetime", type=float, default=110)
    options = parser.parse_args()

    with open(options.store, encoding="utf-8") as f:
        state["store"] = json.load(f)

    server = base.Server(("127.0.0.1", options.port), AccountHandler)
    server.tls_context = None
    if options.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.cert, options.key)
        if options.client_ca:
            context.load_verify_locations(options.client_ca)
            context.verify_mode = ssl.CERT_REQUIRED
        server.tls_context = context

    base.serve(server, options.lifetime)


if __name__ == "__main__":
    main()
