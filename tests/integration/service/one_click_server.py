#!/usr/bin/python3
"""A loopback HTTPS server that records one-click unsubscribe requests.

    one_click_server.py DIR CERT KEY

Prints PORT=N and READY=1 once it accepts. Every request is appended to DIR/requests.log as one JSON
line {method, path, content_type, cookie, body}. Paths:
  /ok/...        answers 200
  /accepted/...  answers 202
  /missing/...   answers 404
  /to-http/...   answers 307 to http://localhost:<port>/ok/from-redirect
  /to-https/...  answers 307 to https://localhost:<port>/ok/from-redirect
"""
import http.server, json, os, ssl, sys, threading

out_dir, cert, key = sys.argv[1], sys.argv[2], sys.argv[3]
lock = threading.Lock()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("latin-1") if length else ""
        with lock, open(os.path.join(out_dir, "requests.log"), "a") as f:
            f.write(json.dumps({"method": self.command, "path": self.path,
                                "content_type": self.headers.get("Content-Type"),
                                "cookie": self.headers.get("Cookie"), "body": body}) + "\n")
        port = self.server.server_address[1]
        cookie = "tracking=1; Path=/"
        if self.path.startswith("/to-http/"):
            return self.answer(307, {"Location": f"http://localhost:{port}/ok/from-redirect", "Set-Cookie": cookie})
        if self.path.startswith("/to-https/"):
            return self.answer(307, {"Location": f"https://localhost:{port}/ok/from-redirect", "Set-Cookie": cookie})
        status = 200 if self.path.startswith("/ok/") else 202 if self.path.startswith("/accepted/") else 404
        self.answer(status, {"Set-Cookie": cookie})

    def answer(self, status, headers):
        self.send_response(status)
        for name, value in headers.items():
            self.send_header(name, value)
        self.send_header("Content-Length", "0")
        self.end_headers()

    do_GET = do_POST = handle_any


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(f"PORT={server.server_address[1]}", flush=True)
print("READY=1", flush=True)
server.serve_forever()
