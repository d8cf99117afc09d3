#!/usr/bin/python3
"""A scripted IMAP server on loopback that misbehaves in one chosen way.

    scripted_imap.py SHAPE COUNT [FLOOD_BYTES]

Serves INBOX with COUNT messages (UIDs 1..COUNT, UIDVALIDITY 1), no TLS, any password.
Prints PORT=N and READY=1. Every reply is honest except the reply to a header FETCH:
  honest         nothing added
  empty-literals the reply is one response of "x {0}" lines without end
  unasked-flags  flag updates for UIDs nobody asked for, without end, never the completion
  unasked-bodies 1 MiB bodies of UIDs nobody asked for, without end
  empty-lists    one line of almost 8 MiB of "() "
  trickle        a response that never ends, one byte every half second
  cut-at-25      the connection closes inside the header of UID 25, whatever was asked
  unasked-row    a record for UID 77 (not in the mailbox) is added to the first one
  renumber       "* OK [UIDVALIDITY 2]" comes first; from then on the mailbox has UIDs
                 101.. in reverse order (UID 101 is the former last message)
"Without end" stops after FLOOD_BYTES (96 MiB by default), then the server waits, silent.
"""
import socketserver, sys, threading, time

shape, count = sys.argv[1], int(sys.argv[2])
flood_bytes = int(sys.argv[3]) if len(sys.argv) > 3 else 96 << 20
state = {"validity": 1}
lock = threading.Lock()


def header(n):
    return (f"From: Sender {n} <sender{n}@example.com>\r\nTo: you@example.com\r\nSubject: Message {n}\r\n"
            f"Date: Tue, 1 Jul 2025 10:52:37 +0200\r\nMessage-ID: <m{n}@example.com>\r\n\r\n").encode()


def mailbox():
    """(sequence, uid, message number) of every message, as the mailbox stands."""
    with lock:
        renumbered = state["validity"] == 2
    if renumbered:
        return [(s, 100 + s, count + 1 - s) for s in range(1, count + 1)]
    return [(s, s, s) for s in range(1, count + 1)]


def numbers(text, largest):
    out = set()
    for part in text.split(","):
        low, _, high = part.partition(":")
        low = largest if low == "*" else int(low)
        high = low if not high else largest if high == "*" else int(high)
        out.update(range(min(low, high), max(low, high) + 1))
    return out


class Session(socketserver.StreamRequestHandler):
    def send(self, data):
        self.wfile.write(data if isinstance(data, bytes) else data.encode())
        self.wfile.flush()

    def handle(self):
        self.send("* OK [CAPABILITY IMAP4rev1] scripted\r\n")
        for raw in self.rfile:
            tag, _, command = raw.decode().rstrip("\r\n").partition(" ")
            verb = command.split(" ")[0].upper()
            if verb == "LOGOUT":
                return self.send(f"* BYE\r\n{tag} OK bye\r\n")
            if verb == "LIST":
                self.send('* LIST () "/" INBOX\r\n')
            elif verb in ("SELECT", "EXAMINE"):
                with lock:
                    validity = state["validity"]
                self.send(f"* {count} EXISTS\r\n* OK [UIDVALIDITY {validity}] ok\r\n"
                          f"* OK [UIDNEXT {mailbox()[-1][1] + 1}] ok\r\n")
            elif verb in ("FETCH", "UID") and not self.fetch(tag, command):
                return
            self.send(f"{tag} OK done\r\n")

    def fetch(self, tag, command):
        """Answers FETCH, UID FETCH and UID SEARCH; False when the connection is to end."""
        by_uid = command.upper().startswith("UID ")
        words = command.split(" ")
        if by_uid and words[1].upper() == "SEARCH":
            self.send("* SEARCH " + " ".join(str(uid) for _, uid, _ in mailbox()) + "\r\n")
            return True
        items = command.upper()
        headers = "HEADER" in items
        if headers:
            self.misbehave()
        messages = mailbox()
        key = 1 if by_uid else 0
        wanted = numbers(words[2] if by_uid else words[1], messages[-1][key])
        for seq, uid, n in (m for m in messages if m[key] in wanted):
            if "BODY.PEEK[]" in items:
                body = header(n) + f"Text of message {n}.\r\n".encode()
                self.send(f"* {seq} FETCH (UID {uid} BODY[] {{{len(body)}}}\r\n".encode() + body + b")\r\n")
            elif headers:
                announce = (f'* {seq} FETCH (UID {uid} FLAGS () INTERNALDATE "01-Jul-2025 10:52:37 +0200" '
                            f"RFC822.SIZE 200 BODY[HEADER] {{{len(header(n))}}}\r\n").encode()
                if shape == "cut-at-25" and uid == 25:
                    self.send(announce + header(n)[:20])
                    return False
                self.send(announce + header(n) + b")\r\n")
            else:
                self.send(f"* {seq} FETCH (UID {uid} FLAGS ())\r\n")
        return True

    def misbehave(self):
        """What the shape adds to a header FETCH before its honest records."""
        floods = {
            "empty-literals": b"x {0}\r\n",
            "unasked-flags": b"".join(b"* %d FETCH (UID %d FLAGS (\\Seen))\r\n" % (n, n) for n in range(1000, 2000)),
            "unasked-bodies": b"* 9 FETCH (UID 999 BODY[] {1048576}\r\n" + b"x" * 1048576 + b")\r\n",
        }
        if shape in floods:
            sent, chunk = 0, floods[shape] * max(1, (1 << 20) // len(floods[shape]))
            while sent < flood_bytes:
                self.send(chunk)
                sent += len(chunk)
            time.sleep(3600)
        elif shape == "empty-lists":
            self.send(b"* 1 FETCH (UID 1 FLAGS (" + b"() " * ((8 << 20) // 3 - 100) + b"))\r\n")
            time.sleep(3600)
        elif shape == "trickle":
            self.send(b"* 1 FETCH (UID 1 FLAGS (")
            while True:
                time.sleep(0.5)
                self.send(b"x")
        elif shape == "unasked-row":
            self.send(f"* 77 FETCH (UID 77 FLAGS () BODY[HEADER] {{{len(header(77))}}}\r\n".encode() + header(77) + b")\r\n")
        elif shape == "renumber":
            with lock:
                first, state["validity"] = state["validity"] == 1, 2
            if first:
                self.send("* OK [UIDVALIDITY 2] renumbered\r\n")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass  # the client closing a connection it gave up on is the point


server = Server(("127.0.0.1", 0), Session)
print(f"PORT={server.server_address[1]}\nREADY=1", flush=True)
server.serve_forever()
