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
  slow           honest, but every header and body FETCH comes at 40,000 bytes a second,
                 with headers of 2 KB and bodies of 12 KB
  big-bodies     honest, with bodies of 64 KB
  growing        honest, and every SELECT finds one message more than the last
  renumber-every-fetch
                 every FETCH begins with "* OK [UIDVALIDITY n]", a new n each time (the
                 UIDs stay 1..COUNT)
  renumber-until-calm
                 every SELECT reports a new UIDVALIDITY (the UIDs staying 1..COUNT), until
                 the server gets SIGUSR1; FETCH is honest
Three shapes are about the listing instead; their header FETCH is honest:
  two-inboxes    LIST names INBOX a second time as "Inbox" (the same mailbox)
  refused-folder LIST names a folder "Locked" too, whose SELECT is refused
  many-folders   LIST names COUNT folders besides INBOX, each with a name of 171 bytes (a
                 listing of some 9 MB for 50,000); INBOX and every 50th folder hold two
                 messages, the others none
Four shapes offer IDLE and misbehave there; every other reply is honest:
  exists-at-idle   every IDLE is accepted and at once answered "* N EXISTS" with the size
                   the mailbox already has
  growing-at-idle  every IDLE is accepted and a message arrives at once: "* N EXISTS" with
                   the mailbox one message larger
  idle-unanswered  IDLE is never answered
  done-unanswered  IDLE is accepted, but DONE is never answered
"Without end" stops after FLOOD_BYTES (96 MiB by default), then the server waits, silent.
With --log=PATH every line a client sends is written to PATH as it came, its tag left out,
after the number of its connection and a blank; a new connection is the line "N CONNECT".
"""
import signal, socketserver, sys, threading, time

log_path = next((a.partition("=")[2] for a in sys.argv if a.startswith("--log=")), None)
sys.argv = [a for a in sys.argv if not a.startswith("--log=")]
shape, count = sys.argv[1], int(sys.argv[2])
idle_shapes = ("exists-at-idle", "growing-at-idle", "idle-unanswered", "done-unanswered")
folders = {}  # name: messages, of the folders listed besides INBOX
if shape == "many-folders":
    folders = {f"Folder {i:06} ".ljust(171, "x"): 2 if i % 50 == 0 else 0 for i in range(count)}
    count = 2
flood_bytes = int(sys.argv[3]) if len(sys.argv) > 3 else 96 << 20
state = {"validity": 1, "size": count, "calm": False}  # the size of INBOX
lock = threading.Lock()


connections = iter(range(1, 1 << 30))


def note(connection, line):
    if log_path:
        with lock, open(log_path, "a") as log:
            log.write(f"{connection} {line}\n")


def header(n):
    padding = "X-Padding: " + "p" * 2000 + "\r\n" if shape == "slow" else ""
    return (f"From: Sender {n} <sender{n}@example.com>\r\nTo: you@example.com\r\nSubject: Message {n}\r\n"
            f"Date: Tue, 1 Jul 2025 10:52:37 +0200\r\nMessage-ID: <m{n}@example.com>\r\n{padding}\r\n").encode()


def text(n):
    lines = {"slow": 125, "big-bodies": 800}.get(shape, 0)
    padding = ("b" * 78 + "\r\n") * lines
    return f"Text of message {n}.\r\n{padding}".encode()


def mailbox(size=count):
    """(sequence, uid, message number) of every message, as the mailbox stands."""
    with lock:
        renumbered = shape == "renumber" and state["validity"] == 2
    if renumbered:
        return [(s, 100 + s, size + 1 - s) for s in range(1, size + 1)]
    return [(s, s, s) for s in range(1, size + 1)]


def numbers(text, largest):
    out = set()
    for part in text.split(","):
        low, _, high = part.partition(":")
        low = largest if low == "*" else int(low)
        high = low if not high else largest if high == "*" else int(high)
        out.update(range(min(low, high), max(low, high) + 1))
    return out


class Session(socketserver.StreamRequestHandler):
    disable_nagle_algorithm = True  # each reply goes at once, as a real server's does

    def send(self, data):
        self.wfile.write(data if isinstance(data, bytes) else data.encode())
        self.wfile.flush()

    def record(self, data):
        """One FETCH record: at once, or for the slow shape at 40,000 bytes a second."""
        if shape != "slow":
            return self.send(data)
        for at in range(0, len(data), 2000):
            self.send(data[at:at + 2000])
            time.sleep(len(data[at:at + 2000]) / 40000)

    def handle(self):
        self.size = count  # messages in the selected mailbox
        with lock:
            self.number = next(connections)
        note(self.number, "CONNECT")
        capabilities = "IMAP4rev1 IDLE" if shape in idle_shapes else "IMAP4rev1"
        self.send(f"* OK [CAPABILITY {capabilities}] scripted\r\n")
        for raw in self.rfile:
            tag, _, command = raw.decode().rstrip("\r\n").partition(" ")
            note(self.number, command)
            verb = command.split(" ")[0].upper()
            if verb == "IDLE":
                if not self.idle(tag):
                    return
                continue
            if verb == "LOGOUT":
                return self.send(f"* BYE\r\n{tag} OK bye\r\n")
            if verb == "LIST":
                self.send('* LIST () "/" INBOX\r\n')
                if shape == "two-inboxes":
                    self.send('* LIST () "/" Inbox\r\n')
                if shape == "refused-folder":
                    self.send('* LIST () "/" Locked\r\n')
                names = list(folders)
                for at in range(0, len(names), 1000):
                    self.send("".join(f'* LIST (\\HasNoChildren) "/" "{name}"\r\n' for name in names[at:at + 1000]))
            elif verb in ("SELECT", "EXAMINE") and shape == "refused-folder" and "Locked" in command:
                self.send(f"{tag} NO [NOPERM] Permission denied\r\n")
                continue
            elif verb in ("SELECT", "EXAMINE"):
                with lock:
                    if shape == "renumber-until-calm" and not state["calm"]:
                        state["validity"] += 1
                    validity = state["validity"]
                name = command.partition(" ")[2].strip('"')
                with lock:
                    if shape == "growing" and name not in folders:
                        state["size"] += 1
                    self.size = folders.get(name, state["size"])
                uidnext = max((uid for _, uid, _ in mailbox(self.size)), default=0) + 1
                self.send(f"* {self.size} EXISTS\r\n* OK [UIDVALIDITY {validity}] ok\r\n"
                          f"* OK [UIDNEXT {uidnext}] ok\r\n")
            elif verb in ("FETCH", "UID") and not self.fetch(tag, command):
                return
            self.send(f"{tag} OK done\r\n")

    def idle(self, tag):
        """One IDLE as the shape has it; False when the connection is to end."""
        if shape == "idle-unanswered":
            return True  # the client gives up and closes
        self.send("+ idling\r\n")
        if shape == "exists-at-idle":
            self.send(f"* {self.size} EXISTS\r\n")
        elif shape == "growing-at-idle":
            with lock:
                state["size"] += 1
                self.size = state["size"]
            self.send(f"* {self.size} EXISTS\r\n")
        done = self.rfile.readline()
        if not done:
            return False
        note(self.number, done.decode().rstrip("\r\n"))
        if shape != "done-unanswered":
            self.send(f"{tag} OK idle done\r\n")
        return True

    def fetch(self, tag, command):
        """Answers FETCH, UID FETCH and UID SEARCH; False when the connection is to end."""
        by_uid = command.upper().startswith("UID ")
        words = command.split(" ")
        if by_uid and words[1].upper() == "SEARCH":
            self.send("* SEARCH " + " ".join(str(uid) for _, uid, _ in mailbox(self.size)) + "\r\n")
            return True
        items = command.upper()
        headers = "HEADER" in items
        if shape == "renumber-every-fetch":
            with lock:
                state["validity"] += 1
                self.send(f"* OK [UIDVALIDITY {state['validity']}] renumbered\r\n")
        if headers:
            self.misbehave()
        messages = mailbox(self.size)
        if not messages:
            return True
        key = 1 if by_uid else 0
        wanted = numbers(words[2] if by_uid else words[1], messages[-1][key])
        for seq, uid, n in (m for m in messages if m[key] in wanted):
            if "BODY.PEEK[]" in items:
                body = header(n) + text(n)
                self.record(f"* {seq} FETCH (UID {uid} BODY[] {{{len(body)}}}\r\n".encode() + body + b")\r\n")
            elif headers:
                announce = (f'* {seq} FETCH (UID {uid} FLAGS () INTERNALDATE "01-Jul-2025 10:52:37 +0200" '
                            f"RFC822.SIZE 200 BODY[HEADER] {{{len(header(n))}}}\r\n").encode()
                if shape == "cut-at-25" and uid == 25:
                    self.send(announce + header(n)[:20])
                    return False
                self.record(announce + header(n) + b")\r\n")
            else:
                self.send(f"* {seq} FETCH (UID {uid} FLAGS ())\r\n")
        return True

    def misbehave(self):
        """What the shape adds to a header FETCH before its honest records."""
        floods = {  # made only for the shape that sends it: each is large
            "empty-literals": lambda: b"x {0}\r\n",
            "unasked-flags": lambda: b"".join(b"* %d FETCH (UID %d FLAGS (\\Seen))\r\n" % (n, n)
                                              for n in range(1000, 2000)),
            "unasked-bodies": lambda: b"* 9 FETCH (UID 999 BODY[] {1048576}\r\n" + b"x" * 1048576 + b")\r\n",
        }
        if shape in floods:
            flood = floods[shape]()
            sent, chunk = 0, flood * max(1, (1 << 20) // len(flood))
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


def calm_down(signum, frame):
    state["calm"] = True  # a plain assignment: the handler must not wait for the lock


signal.signal(signal.SIGUSR1, calm_down)
server = Server(("127.0.0.1", 0), Session)
print(f"PORT={server.server_address[1]}\nREADY=1", flush=True)
server.serve_forever()
