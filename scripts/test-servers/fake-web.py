#!/usr/bin/python3
"""A throwaway HTTPS server on loopback for discovery and sign-in tests.

    fake-web.py DIR CERT KEY

Prints WEB_PORT=N and READY=1. Every request is appended to DIR/requests.log as
"METHOD HOST PATH?QUERY". Routes:
  GET  /mail/config-v1.1.xml   serves DIR/autoconfig/<Host>.xml, else 404
  GET  /v1.1/<domain>          serves DIR/ispdb/<domain>, else 404
  GET  /authorize              a fake OAuth provider's consent: 302 to redirect_uri with
                               code=good-code and the request's state; DIR/authorize-mode
                               "deny" answers error=access_denied, "wrong-state" a forged state
  POST /token                  authorization_code (good-code, PKCE checked) and refresh_token
                               (refresh-1) grants; anything else 400 invalid_grant; each POST
                               is appended to DIR/token-requests.log and takes 0.5 s;
                               DIR/token-mode "429" or "503" answers with that status
"""
import base64, hashlib, http.server, json, os, socket, ssl, sys, threading, time, urllib.parse

out_dir, cert, key = sys.argv[1], sys.argv[2], sys.argv[3]
lock = threading.Lock()
state = {"challenge": None, "refreshes": 0}


def read_mode(name):
    try:
        with open(os.path.join(out_dir, name)) as f:
            return f.read().strip()
    except FileNotFoundError:
        return ""


def id_token(email):
    def part(obj):
        return base64.urlsafe_b64encode(json.dumps(obj).encode()).decode().rstrip("=")
    return part({"alg": "none"}) + "." + part({"email": email}) + ".sig"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def record(self, name, line):
        with lock, open(os.path.join(out_dir, name), "a") as f:
            f.write(line + "\n")

    def reply(self, status, body=b"", content_type="application/json", headers=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        for k, v in headers:
            self.send_header(k, v)
        self.end_headers()
        self.wfile.write(body)

    def serve_file(self, path):
        if os.path.isfile(path):
            with open(path, "rb") as f:
                self.reply(200, f.read(), "application/xml")
        else:
            self.reply(404, b"not found", "text/plain")

    def do_GET(self):
        host = (self.headers.get("Host") or "").split(":")[0]
        self.record("requests.log", f"GET {host} {self.path}")
        url = urllib.parse.urlsplit(self.path)
        query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
        if url.path == "/mail/config-v1.1.xml":
            return self.serve_file(os.path.join(out_dir, "autoconfig", host + ".xml"))
        if url.path.startswith("/v1.1/"):
            return self.serve_file(os.path.join(out_dir, "ispdb", url.path[len("/v1.1/"):]))
        if url.path == "/authorize":
            with lock:
                state["challenge"] = query.get("code_challenge")
            mode = read_mode("authorize-mode")
            if mode == "deny":
                answer = {"error": "access_denied", "state": query.get("state", "")}
            elif mode == "wrong-state":
                answer = {"code": "good-code", "state": "forged"}
            else:
                answer = {"code": "good-code", "state": query.get("state", "")}
            location = query["redirect_uri"] + "/?" + urllib.parse.urlencode(answer)
            return self.reply(302, b"", "text/plain", [("Location", location)])
        self.reply(404, b"not found", "text/plain")

    def do_POST(self):
        length = int(self.headers.get("Content-Length") or 0)
        form = dict(urllib.parse.parse_qsl(self.rfile.read(length).decode()))
        grant = form.get("grant_type", "")
        self.record("token-requests.log", grant)
        time.sleep(0.5)
        mode = read_mode("token-mode")
        if mode in ("429", "503"):
            return self.reply(int(mode), json.dumps({"error": "slow_down"}).encode())
        body = None
        if grant == "authorization_code" and form.get("code") == "good-code":
            verifier = form.get("code_verifier", "")
            digest = base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).decode().rstrip("=")
            if digest == state["challenge"] and form.get("client_id") == "test-client":
                body = {"access_token": "access-1", "refresh_token": "refresh-1", "expires_in": 3600,
                        "id_token": id_token("Tess.Ter@Example.Test"), "token_type": "Bearer"}
        elif grant == "refresh_token" and form.get("refresh_token") == "refresh-1":
            with lock:
                state["refreshes"] += 1
                n = state["refreshes"] + 1
            body = {"access_token": f"access-{n}", "expires_in": 3600, "token_type": "Bearer"}
        if body is None:
            return self.reply(400, json.dumps({"error": "invalid_grant", "error_description": "Bad grant"}).encode())
        self.reply(200, json.dumps(body).encode())


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
print(f"WEB_PORT={server.server_address[1]}", flush=True)
print("READY=1", flush=True)
server.serve_forever()
