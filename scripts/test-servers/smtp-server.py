#!/usr/bin/python3
"""A throwaway SMTP submission server on loopback (aiosmtpd) for tests.

    smtp-server.py DIR CERT KEY

Serves seven listeners and prints their ports as KEY=VALUE lines once all accept:
  SMTP_STARTTLS_PORT  STARTTLS required, AUTH PLAIN, LOGIN and XOAUTH2 after TLS
  SMTP_TLS_PORT       implicit TLS, AUTH PLAIN, LOGIN and XOAUTH2
  SMTP_LOGIN_PORT     STARTTLS required, AUTH LOGIN and XOAUTH2 only (no PLAIN)
  SMTP_PLAIN_PORT     no STARTTLS at all, AUTH offered over plain text, no size limit
  SMTP_LIMITED_PORT   as SMTP_PLAIN_PORT, but announces and keeps SIZE 1048576 (1 MiB)
  SMTP_RELAY_PORT     STARTTLS offered, no AUTH at all (a relay that needs no password)
  SMTP_SILENT_PORT    implicit TLS, never greets (for probes that must time out)
The others take messages of up to 32 MiB (aiosmtpd's own SIZE).
Accepted sign-ins: tester / tester-password (also nocreate, the test IMAP server's user that may
create no folders), and the bearer token "good-token" for tester.
A recipient whose local part is "refused" is answered 550; one whose local part is "stalled" is
never answered; a message to one whose local part is "unanswered" is delivered and its final dot
never answered; one to an "unthanked" one is delivered and accepted, and the QUIT after it never
answered. Every delivered message is saved as
DIR/messages/N.json {mail_from, rcpt_tos, data (base64), login}; every AUTH attempt is appended
to DIR/auth.log as "PORT-NAME MECHANISM LOGIN RESULT" (never the secret).
"""
import asyncio, base64, json, os, socket, ssl, sys, threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword

USER, PASSWORD, TOKEN = "tester", "tester-password", "good-token"
PASSWORD_USERS = (USER, "nocreate")
out_dir, cert, key = sys.argv[1], sys.argv[2], sys.argv[3]
os.makedirs(os.path.join(out_dir, "messages"), exist_ok=True)
lock = threading.Lock()


def log_auth(listener, mechanism, login, ok):
    with lock, open(os.path.join(out_dir, "auth.log"), "a") as f:
        f.write(f"{listener} {mechanism} {login} {'ok' if ok else 'refused'}\n")


class Handler:
    def __init__(self, listener, xoauth2=True):
        self.listener = listener
        self.xoauth2 = xoauth2

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.split("@")[0] == "refused":
            return "550 5.1.1 No such user here"
        if address.split("@")[0] == "stalled":
            await asyncio.Event().wait()
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        with lock:
            folder = os.path.join(out_dir, "messages")
            n = len(os.listdir(folder)) + 1
            record = {
                "listener": self.listener,
                "mail_from": envelope.mail_from,
                "rcpt_tos": envelope.rcpt_tos,
                "data": base64.b64encode(envelope.original_content).decode(),
                "login": session.auth_data if isinstance(session.auth_data, str) else None,
            }
            with open(os.path.join(folder, f"{n}.json"), "w") as f:
                json.dump(record, f)
        if any(address.split("@")[0] == "unanswered" for address in envelope.rcpt_tos):
            await asyncio.Event().wait()
        if any(address.split("@")[0] == "unthanked" for address in envelope.rcpt_tos):
            session.unthanked = True
        return "250 2.0.0 Message accepted"

    async def handle_QUIT(self, server, session, envelope):
        if getattr(session, "unthanked", False):
            await asyncio.Event().wait()
        return "221 Bye"

    async def auth_XOAUTH2(self, server, args):
        if len(args) < 2:
            return AuthResult(success=False, handled=False)
        try:
            parts = base64.b64decode(args[1]).split(b"\x01")
            user = parts[0].decode().removeprefix("user=")
            bearer = parts[1].decode().removeprefix("auth=Bearer ")
        except Exception:
            return AuthResult(success=False, handled=False)
        ok = user == USER and bearer == TOKEN
        log_auth(self.listener, "XOAUTH2", user, ok)
        if ok:
            return AuthResult(success=True, auth_data=user)
        # Like the large providers: an error challenge first, then 535 after the empty reply.
        await server.challenge_auth('{"status":"401"}')
        return AuthResult(success=False, handled=False, message="535 5.7.8 Invalid token")


class RelayHandler(Handler):
    """A relay that signs no one in: its EHLO reply offers no AUTH, and an AUTH command is
    answered as an unknown command (and logged, so tests can see it was tried)."""

    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        session.host_name = hostname
        return [r for r in responses if not r.upper().startswith("250-AUTH")]

    async def handle_AUTH(self, server, session, envelope, args):
        log_auth(self.listener, args[0] if args else "-", "-", False)
        return "500 5.5.1 Invalid command"


def make_authenticator(listener):
    def authenticator(server, session, envelope, mechanism, auth_data):
        if isinstance(auth_data, LoginPassword):
            login = auth_data.login.decode()
            ok = login in PASSWORD_USERS and auth_data.password.decode() == PASSWORD
            log_auth(listener, mechanism, login, ok)
            return AuthResult(success=ok, handled=False, auth_data=login if ok else None)
        return AuthResult(success=False, handled=False)
    return authenticator


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
context.load_cert_chain(cert, key)

listeners = {
    "SMTP_STARTTLS_PORT": dict(tls_context=context, require_starttls=True, auth_require_tls=True),
    "SMTP_TLS_PORT": dict(server_kwargs=None, ssl_context=context, auth_require_tls=False),
    "SMTP_LOGIN_PORT": dict(tls_context=context, require_starttls=True, auth_require_tls=True,
                            auth_exclude_mechanism=["PLAIN"]),
    "SMTP_PLAIN_PORT": dict(auth_require_tls=False, data_size_limit=None),
    "SMTP_LIMITED_PORT": dict(auth_require_tls=False, data_size_limit=1 << 20),
    "SMTP_RELAY_PORT": dict(tls_context=context, handler=RelayHandler("SMTP_RELAY_PORT")),
}
controllers = []
for name, kwargs in listeners.items():
    ssl_context = kwargs.pop("ssl_context", None)
    kwargs.pop("server_kwargs", None)
    port = free_port()
    handler = kwargs.pop("handler", None) or Handler(name)
    controller = Controller(handler, hostname="127.0.0.1", port=port, ssl_context=ssl_context,
                            authenticator=make_authenticator(name), **kwargs)
    controller.start()
    controllers.append(controller)
    print(f"{name}={port}", flush=True)


# A TLS listener that completes the handshake and then says nothing.
silent = socket.socket()
silent.bind(("127.0.0.1", 0))
silent.listen(8)
print(f"SMTP_SILENT_PORT={silent.getsockname()[1]}", flush=True)


def silent_server():
    s = silent
    held = []
    while True:
        conn, _ = s.accept()
        try:
            held.append(context.wrap_socket(conn, server_side=True))
        except Exception:
            conn.close()


threading.Thread(target=silent_server, daemon=True).start()
print("READY=1", flush=True)
threading.Event().wait()
