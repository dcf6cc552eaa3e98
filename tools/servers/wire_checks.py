"""Strict checks of the requests the game's clients send, shared by the account and content servers.

Each check returns None for a request the clients' protocol allows, else the reason it is not
(the servers answer such a request with 400 and that reason)."""

import json
import re

HEX40 = re.compile(r"^[0-9a-f]{40}$")
DECIMAL = re.compile(r"^-?[0-9]+$")


def header_values(headers, name):
    """Every value of the header `name` (any case), in order."""
    return [v for n, v in headers if n.lower() == name.lower()]


def query_pairs(query):
    """The query's (name, value or None) pairs in order; None for a part without "="."""
    if query == "":
        return []
    pairs = []
    for part in query.split("&"):
        name, sep, value = part.partition("=")
        pairs.append((name, value if sep else None))
    return pairs


def check_query(query, names):
    """The query must hold exactly `names`, in that order, each with "=" and a value (maybe empty)."""
    pairs = query_pairs(query)
    got = [name for name, _ in pairs]
    if got != list(names):
        return "query parameters %r, expected %r" % (got, list(names))
    if any(value is None for _, value in pairs):
        return "a query parameter without \"=\""
    return None


def check_body_headers(headers, has_body, content_type):
    """A body goes out chunked with the given Content-Type; without one there is no body header."""
    te = header_values(headers, "Transfer-Encoding")
    length = header_values(headers, "Content-Length")
    types = header_values(headers, "Content-Type")
    if has_body:
        if te != ["chunked"] or length:
            return "the body must come chunked (Transfer-Encoding %r, Content-Length %r)" % (te, length)
        if types != [content_type]:
            return "Content-Type %r, expected %r" % (types, content_type)
    else:
        if te or length:
            return "a request without a body carries Transfer-Encoding %r, Content-Length %r" % (te, length)
        if types:
            return "a request without a body carries Content-Type %r" % types
    return None


def check_connection(headers, expected):
    """`expected`: the one "Connection" value the client sends, or None for no such header."""
    values = header_values(headers, "Connection")
    if values != ([] if expected is None else [expected]):
        return "Connection %r, expected %r" % (values, expected)
    return None


def members(body):
    """The top-level object's (name, value) pairs in order, or None when the body is not an object."""
    try:
        pairs = json.loads(body.decode("utf-8"), object_pairs_hook=lambda p: p)
    except (ValueError, UnicodeDecodeError):
        return None
    return pairs if isinstance(pairs, list) else None


def blanks_outside_strings(text):
    """Positions of white space outside JSON strings."""
    found, in_string, escaped = [], False, False
    for i, c in enumerate(text):
        if in_string:
            if escaped:
                escaped = False
            elif c == "\\":
                escaped = True
            elif c == '"':
                in_string = False
        elif c == '"':
            in_string = True
        elif c in " \t\r\n":
            found.append(i)
    return found


def check_members(body, spec, compact=True):
    """`spec`: the (name, type) pairs the object must hold, in order; trailing ones marked optional
    by a type tuple (type, "optional")."""
    pairs = members(body)
    if pairs is None:
        return "the body is not a JSON object"
    want = [(n, t[0] if isinstance(t, tuple) else t, isinstance(t, tuple)) for n, t in spec]
    required = [w for w in want if not w[2]]
    if len(pairs) < len(required) or len(pairs) > len(want):
        return "members %r, expected %r" % ([n for n, _ in pairs], [n for n, _, _ in want])
    for (name, value), (want_name, want_type, _) in zip(pairs, want):
        if name != want_name:
            return "member %r where %r belongs" % (name, want_name)
        if not isinstance(value, want_type) or isinstance(value, bool) != (want_type is bool):
            return "member %r is not a %s" % (name, want_type.__name__)
    if compact and blanks_outside_strings(body.decode("utf-8")):
        return "white space in the body"
    return None
