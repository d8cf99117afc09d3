#!/usr/bin/python3
"""A stand-in for the Messages API on loopback, for tests.

It answers requests from a script: a JSON list of exchanges served in order. Each
exchange may state what the request must look like ("expect") and says what to send
back ("reply"): a JSON body, a stream of server-sent events (optionally split into
small writes, slowed down, cut short or repeated), or any status with any body.

Control endpoints (same port):
  POST /_control/script    replace the script (body: the JSON list); clears the log
  GET or POST /_control/requests   the requests received so far, as a JSON list

Exchange format:
  {"expect": {"path": "/v1/messages",
              "headers": {"x-api-key": "k", "anthropic-beta": null},   # null: absent
              "json": {"model": "m"},                                  # subset match
              "absent": ["fallbacks"]},                                # top-level keys
   "reply": {"status": 200,
             "json": {...} | "body": "raw text",
             "sse": [{"event": "name", "data": {...}, "nospace": true} | "raw line"
                     | {"bytes": "raw line, each character one byte (text that is not UTF-8)"}, ...],
             "repeat": {"data": {...}, "count": 100},   # appended after "sse"
             "chunk_size": 7, "delay_ms": 20,           # writes of that size, paced
             "pause_after": 4, "pause_ms": 60000,       # a pause after that many events
             "crlf": true,                               # CR LF line ends
             "cut": "eof" | "short",                     # end without the rest
             "headers": {"name": "value"}}}
"""
import argparse
import json
import os
import select
import socket
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class State:
    def __init__(self, script):
        self.lock = threading.Lock()
        self.script = list(script)
        self.log = []

    def replace(self, script):
        with self.lock:
            self.script = list(script)
            self.log = []

    def next_exchange(self, entry):
        with self.lock:
            self.log.append(entry)
            return self.script.pop(0) if self.script else None

    def requests(self):
        with self.lock:
            return json.loads(json.dumps(self.log))


def subset_mismatches(expected, actual, where="body"):
    if isinstance(expected, dict):
        if not isinstance(actual, dict):
            return [f"{where} is not an object"]
        out = []
        for key, value in expected.items():
            if key not in actual:
                out.append(f"{where}.{key} is missing")
            else:
                out.extend(subset_mismatches(value, actual[key], f"{where}.{key}"))
        return out
    if isinstance(expected, list):
        if not isinstance(actual, list) or len(actual) != len(expected):
            return [f"{where} differs"]
        out = []
        for i, (e, a) in enumerate(zip(expected, actual)):
            out.extend(subset_mismatches(e, a, f"{where}[{i}]"))
        return out
    return [] if expected == actual and type(expected) is type(actual) else [f"{where} differs"]


def check(expect, path, headers, body):
    problems = []
    if "path" in expect and expect["path"] != path:
        problems.append(f"path is {path}")
    for name, value in expect.get("headers", {}).items():
        got = headers.get(name.lower())
        if value is None and got is not None:
            problems.append(f"header {name} is present")
        elif value is not None and got != value:
            problems.append(f"header {name} is {got!r}")
    if "json" in expect:
        problems.extend(subset_mismatches(expect["json"], body))
    for key in expect.get("absent", []):
        if isinstance(body, dict) and key in body:
            problems.append(f"body.{key} is present")
    return problems


def sse_bytes(reply):
    end = "\r\n" if reply.get("crlf") else "\n"
    lines = []
    events = list(reply.get("sse", []))
    repeat = reply.get("repeat")
    if repeat:
        events.extend([repeat] * int(repeat.get("count", 1)))
    for event in events:
        if isinstance(event, str):
            lines.append(event + end)
            continue
        if "bytes" in event:
            lines.append(event["bytes"].encode("latin-1").decode("utf-8", "surrogateescape") + end)
            continue
        if "event" in event:
            lines.append("event: " + event["event"] + end)
        data = event["data"] if isinstance(event["data"], str) else json.dumps(event["data"])
        lines.append(("data:" if event.get("nospace") else "data: ") + data + end)
        lines.append(end)
    return "".join(lines).encode("utf-8", "surrogateescape")


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"
    server_version = "FakeMessagesAPI/1"

    def log_message(self, fmt, *args):
        sys.stderr.write("fake-messages-api: " + (fmt % args) + "\n")

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length > 0 else b""

    def send_plain(self, status, data, content_type="application/json", extra=None):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(data)))
        for name, value in (extra or {}).items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if self.path == "/_control/requests":
            self.send_plain(200, json.dumps(self.server.state.requests()).encode())
        else:
            self.send_plain(404, b'{"error": {"message": "not found"}}')

    def do_POST(self):
        raw = self.read_body()
        if self.path == "/_control/script":
            self.server.state.replace(json.loads(raw or b"[]"))
            self.send_plain(200, b"{}")
            return
        if self.path == "/_control/requests":
            self.do_GET()
            return
        headers = {k.lower(): v for k, v in self.headers.items()}
        try:
            body = json.loads(raw)
        except ValueError:
            body = raw.decode("utf-8", "replace")
        entry = {"method": "POST", "path": self.path, "headers": headers, "body": body}
        exchange = self.server.state.next_exchange(entry)
        if exchange is None:
            entry["unexpected"] = True
            self.send_error_json(500, "fake server: no scripted reply for this request")
            return
        problems = check(exchange.get("expect", {}), self.path, headers, body)
        if problems:
            entry["mismatch"] = problems
            self.send_error_json(400, "fake server: request did not match: " + "; ".join(problems))
            return
        try:
            self.send_reply(exchange.get("reply", {}))
            entry["completed"] = True
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError, OSError):
            entry["client_gone"] = True

    def pause(self, seconds):
        # Quiet, as a stalled stream is; a client that leaves meanwhile ends it at once
        # (it sends nothing after its request, so anything readable is its leaving).
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            readable, _, _ = select.select([self.connection], [], [], min(0.1, max(0.0, end - time.monotonic())))
            if readable:
                raise BrokenPipeError("the client left during the pause")

    def send_error_json(self, status, message):
        data = json.dumps({"type": "error", "error": {"type": "test_error", "message": message}})
        self.send_plain(status, data.encode())

    def send_reply(self, reply):
        status = int(reply.get("status", 200))
        extra = reply.get("headers", {})
        if "sse" not in reply and "repeat" not in reply:
            if "json" in reply:
                self.send_plain(status, json.dumps(reply["json"]).encode(), extra=extra)
            else:
                data = reply.get("body", "").encode("utf-8")
                self.send_plain(status, data, reply.get("content_type", "text/plain"), extra)
            return
        data = sse_bytes(reply)
        cut = reply.get("cut")
        self.send_response(status)
        self.send_header("Content-Type", "text/event-stream")
        self.send_header("Cache-Control", "no-cache")
        if cut == "short":
            self.send_header("Content-Length", str(len(data) + 1000))
        for name, value in extra.items():
            self.send_header(name, value)
        self.end_headers()
        self.wfile.flush()
        size = int(reply.get("chunk_size", 0)) or len(data) or 1
        delay = float(reply.get("delay_ms", 0)) / 1000.0
        # A stream that goes quiet: the first events, a pause, then the rest.
        pause_at = len(data)
        if "pause_after" in reply:
            head = dict(reply, sse=reply.get("sse", [])[:int(reply["pause_after"])])
            head.pop("repeat", None)
            pause_at = len(sse_bytes(head))
        for start in range(0, len(data), size):
            end = min(start + size, len(data))
            if start < pause_at < end:
                end = pause_at
            self.wfile.write(data[start:end])
            self.wfile.flush()
            if end == pause_at and pause_at < len(data):
                self.pause(float(reply.get("pause_ms", 0)) / 1000.0)
                self.wfile.write(data[end:start + size])
                self.wfile.flush()
            if delay:
                time.sleep(delay)
        # Whatever "cut" says, the connection closes here without further bytes.


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def server_bind(self):
        self.socket.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        super().server_bind()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--port-file")
    parser.add_argument("--script", help="JSON file with the initial script")
    parser.add_argument("--cert", help="server certificate chain (PEM); enables TLS")
    parser.add_argument("--key", help="server key (PEM)")
    args = parser.parse_args()

    script = []
    if args.script:
        with open(args.script, encoding="utf-8") as f:
            script = json.load(f)
    server = Server(("127.0.0.1", args.port), Handler)
    server.state = State(script)
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    port = server.server_address[1]
    if args.port_file:
        tmp = args.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(str(port))
        os.replace(tmp, args.port_file)
    print(f"fake-messages-api listening on 127.0.0.1:{port}", file=sys.stderr, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
