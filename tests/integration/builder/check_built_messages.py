#!/usr/bin/python3
"""Builds a table of outgoing messages with `mimedump --build` and reads every result
back with Python's email package (email.policy.default) and with `mimedump FILE`.

usage: check_built_messages.py MIMEDUMP FIXTURES_DIR
"""
import base64
import email
import email.header
import email.policy
import json
import os
import subprocess
import sys
import tempfile

MIMEDUMP, FIXTURES = sys.argv[1], sys.argv[2]
FAILURES = []
WRITTEN_FIELDS = {"from", "to", "cc", "subject", "date", "message-id", "in-reply-to",
                  "references", "mime-version", "content-type"}


def check(condition, case, what):
    if not condition:
        FAILURES.append(f"{case}: {what}")
    return condition


def addr(name, email_address):
    return {"name": name, "email": email_address}


def attachment(filename, mime_type, data):
    return {"id": "0B1E9C0C-5C6B-4E65-9D2A-6F2B9C7A1E11", "filename": filename,
            "mimeType": mime_type, "data": base64.b64encode(data).decode()}


def message(**fields):
    m = {"from": addr("Ann Lee", "ann@example.org"), "to": [addr("Bob Stone", "bob@example.com")],
         "cc": [], "bcc": [], "subject": "Hello", "text": "Hi Bob,\nsee you.\n",
         "references": [], "attachments": [], "messageID": "msg-1@example.org",
         "date": 770000000.25}
    m.update(fields)
    return m


LONG_WORDS = " ".join(f"word{i}" for i in range(60))
BINARY = bytes(range(256)) * 5 + b"\r\n\x00end"

CASES = {
    "text only": message(),
    "text and html": message(html="<p>Hi <b>Bob</b> &amp; co</p>"),
    "non-ASCII names and subject": message(
        **{"from": addr("Zoë Ränger", "zoe@example.org")},
        to=[addr("José Núñez", "jose@example.es"), addr("山田 太郎", "taro@example.jp")],
        cc=[addr("Ελένη", "eleni@example.gr")],
        subject="Grüße aus Köln — 日本語の件名 ✓"),
    "long ASCII subject": message(subject="Quarterly planning " + LONG_WORDS),
    "long non-ASCII subject": message(subject="Überprüfung " * 40 + "Ende"),
    "unbreakable subject": message(subject="x" * 1500),
    "specials in names": message(to=[addr("Doe, John", "john@example.com"),
                                     addr('J. R. "Bob" Smith', "jr@example.com"),
                                     addr("back\\slash", "bs@example.com"),
                                     addr("", "bare@example.com"),
                                     addr("Committee, " + LONG_WORDS, "committee@example.com")]),
    "attachments": message(attachments=[
        attachment("report.pdf", "application/pdf", BINARY),
        attachment("Résumé – 2025 年.pdf", "application/pdf", b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n"),
        attachment("a rather long attachment name that goes on and on " + LONG_WORDS + ".txt",
                   "text/plain", b"plain text\r\nattachment\r\n"),
        attachment('say "hi".txt', "text/plain", b"quoted"),
        attachment("empty.bin", "application/octet-stream", b""),
    ]),
    "text, html and attachment": message(
        html="<div>Rich</div>", cc=[addr("Carol", "carol@example.com")],
        attachments=[attachment("photo.png", "image/png", b"\x89PNG\r\n\x1a\n" + bytes(100))]),
    "reply": message(subject="Re: Lunch", inReplyTo="parent-2@example.com",
                     references=["root-0@example.com", "child-1@example.com", "parent-2@example.com"],
                     text="Sounds good.\n\nOn Monday Bob wrote:\n> Lunch at noon?\n> Or later?\n"),
    "bcc only and empty subject": message(to=[], bcc=[addr("Hidden", "hidden@example.com")], subject=""),
    "awkward body text": message(
        text="a=b " * 40 + "\rCR only line\r\nCRLF line \t\nlong " + "é" * 60 + "\n.\nFrom here\n",
        html=""),
    "fresh id and date": {k: v for k, v in message().items() if k not in ("messageID", "date")},
}


def run_build(spec, directory, name):
    path = os.path.join(directory, name + ".json")
    with open(path, "w", encoding="utf-8") as f:
        json.dump(spec, f, ensure_ascii=False)
    return subprocess.run([MIMEDUMP, "--build", path], capture_output=True)


def run_dump(raw, directory, name):
    path = os.path.join(directory, name + ".eml")
    with open(path, "wb") as f:
        f.write(raw)
    out = subprocess.run([MIMEDUMP, path], capture_output=True, check=True).stdout
    return json.loads(out)


def normalised_text(text):
    return text.replace("\r\n", "\n").replace("\r", "\n").replace("\n", "\r\n")


def check_lines(case, raw):
    head = raw.split(b"\r\n\r\n", 1)[0]
    for line in raw.split(b"\r\n"):
        check(len(line) <= 998, case, f"line of {len(line)} octets")
    for line in head.split(b"\r\n"):
        check(b"\r" not in line and b"\n" not in line and b"\0" not in line, case, f"control in {line!r}")
        breakable = b" " in line.strip()
        check(len(line) <= 78 or not breakable, case, f"unfolded header line of {len(line)}: {line[:60]!r}")
    check(b"\n" not in raw.replace(b"\r\n", b""), case, "bare line feed")


def check_python(case, spec, raw):
    m = email.message_from_bytes(raw, policy=email.policy.default)
    check(not m.defects, case, f"defects {m.defects}")
    for part in m.walk():
        check(not part.defects, case, f"part {part.get_content_type()} defects {part.defects}")
    check({k.lower() for k in m.keys()} <= WRITTEN_FIELDS, case, f"unexpected fields {m.keys()}")
    check(m["bcc"] is None, case, "Bcc written")
    check(str(m["subject"]) == spec["subject"], case, f"subject {str(m['subject'])!r}")

    def addresses(header):
        return [] if m[header] is None else [(a.display_name, a.addr_spec) for a in m[header].addresses]

    for key in ("from", "to", "cc"):
        expected = spec[key] if key != "from" else [spec["from"]]
        check(addresses(key) == [(a["name"], a["email"]) for a in expected], case,
              f"{key} {addresses(key)}")
    if "messageID" in spec:
        check(str(m["message-id"]) == f"<{spec['messageID']}>", case, f"message id {m['message-id']}")
    if spec.get("inReplyTo") is not None:
        check(str(m["in-reply-to"]) == f"<{spec['inReplyTo']}>", case, f"in-reply-to {m['in-reply-to']}")
    else:
        check(m["in-reply-to"] is None, case, "unexpected In-Reply-To")
    refs = str(m["references"]).split() if m["references"] else []
    check(refs == [f"<{r}>" for r in spec["references"]], case, f"references {refs}")

    plain = m.get_body(("plain",))
    html = m.get_body(("html",))
    if check(plain is not None and html is not None, case, "missing text or html part"):
        check(plain.get_content() == normalised_text(spec["text"]), case,
              f"text {plain.get_content()[:80]!r}")
        if spec.get("html") is not None:
            check(html.get_content() == spec["html"], case, f"html {html.get_content()[:80]!r}")
        else:
            check(html.get_content().startswith("<div style="), case, "html made from text")

    got = [(p.get_filename(), p.get_payload(decode=True)) for p in m.iter_attachments()]
    expected = [(a["filename"].replace('"', "'"), base64.b64decode(a["data"])) for a in spec["attachments"]]
    check(len(got) == len(expected), case, f"{len(got)} attachments")
    for (gname, gdata), (ename, edata) in zip(got, expected):
        check(gname == ename, case, f"attachment name {gname!r} != {ename!r}")
        check(gdata == edata, case, f"attachment {ename!r} bytes differ")


def check_readback(case, spec, dumped):
    check(dumped["subject"] == spec["subject"], case, f"mimedump subject {dumped['subject']!r}")
    for key in ("to", "cc"):
        check(dumped[key] == spec[key], case, f"mimedump {key} {dumped[key]}")
    check(dumped["from"] == [spec["from"]], case, f"mimedump from {dumped['from']}")
    if "messageID" in spec:
        check(dumped["messageID"] == [spec["messageID"]], case, f"mimedump message id {dumped['messageID']}")
        check(dumped["date"] == int(spec["date"] + 978307200), case, f"mimedump date {dumped['date']}")
    check(dumped["inReplyTo"] == ([spec["inReplyTo"]] if spec.get("inReplyTo") else []), case,
          f"mimedump in-reply-to {dumped['inReplyTo']}")
    check(dumped["references"] == spec["references"], case, f"mimedump references {dumped['references']}")
    check(dumped["text"] == normalised_text(spec["text"]), case, "mimedump text")
    if spec.get("html") is not None:
        check(dumped["html"] == spec["html"], case, "mimedump html")
    names = [(a["filename"], a["size"]) for a in dumped["attachments"]]
    # The reader leaves out parts without content, so an empty file is not listed.
    expected = [(a["filename"].replace('"', "'"), len(base64.b64decode(a["data"]))) for a in spec["attachments"]
                if a["data"]]
    check(names == expected, case, f"mimedump attachments {names}")


def check_hostile_reply(directory):
    """A reply to a sender whose encoded-word name and subject decode to CR LF + "Bcc:"."""
    case = "reply to hostile sender"
    with open(os.path.join(FIXTURES, "hostile-sender.eml"), "rb") as f:
        incoming = email.message_from_bytes(f.read(), policy=email.policy.compat32)
    name_words, sender = email.utils.parseaddr(incoming["From"])
    name = str(email.header.make_header(email.header.decode_header(name_words)))
    subject = str(email.header.make_header(email.header.decode_header(incoming["Subject"])))
    if not check("\r\nBcc:" in name and "\r\nBcc:" in subject, case, "fixture does not decode to CR LF"):
        return
    spec = message(to=[addr(name, sender)], cc=[addr(name, "copy@example.org")], subject="Re: " + subject,
                   inReplyTo="hostile-1@bank.example", references=["hostile-1@bank.example"],
                   attachments=[attachment(name, "text/plain", b"x")])
    result = run_build(spec, directory, "hostile")
    if not check(result.returncode == 0, case, result.stderr.decode()):
        return
    raw = result.stdout
    check_lines(case, raw)
    m = email.message_from_bytes(raw, policy=email.policy.default)
    check({k.lower() for k in m.keys()} <= WRITTEN_FIELDS, case, f"fields {m.keys()}")
    check(m["bcc"] is None, case, "Bcc header appeared")
    to = [a.addr_spec for a in m["to"].addresses]
    cc = [a.addr_spec for a in m["cc"].addresses]
    check(to == [sender] and cc == ["copy@example.org"], case, f"recipients {to} {cc}")
    check("\n" not in str(m["subject"]) and "\r" not in str(m["subject"]), case, "line break in subject")
    dumped = run_dump(raw, directory, "hostile")
    check([a["email"] for a in dumped["to"]] == [sender], case, f"mimedump to {dumped['to']}")
    check(all(h["name"].lower() in WRITTEN_FIELDS for h in dumped["headers"]), case, "mimedump saw extra fields")


def check_refused(directory):
    """Addresses and ids holding line breaks make the build fail and write nothing."""
    for fixture in ("address-with-line-break.json", "reference-with-line-break.json"):
        result = subprocess.run([MIMEDUMP, "--build", os.path.join(FIXTURES, fixture)], capture_output=True)
        check(result.returncode != 0, fixture, "built although unsafe")
        check(result.stdout == b"", fixture, "wrote bytes although unsafe")
        check(b"is not valid" in result.stderr, fixture, f"stderr {result.stderr!r}")


def main():
    with tempfile.TemporaryDirectory() as directory:
        for index, (case, spec) in enumerate(CASES.items()):
            result = run_build(spec, directory, f"case{index}")
            if not check(result.returncode == 0, case, result.stderr.decode()):
                continue
            raw = result.stdout
            check_lines(case, raw)
            check_python(case, spec, raw)
            check_readback(case, spec, run_dump(raw, directory, f"case{index}"))
        check_hostile_reply(directory)
        check_refused(directory)
    for failure in FAILURES:
        print("FAIL", failure)
    print(f"{len(CASES) + 3} groups checked, {len(FAILURES)} failures")
    return 1 if FAILURES else 0


if __name__ == "__main__":
    sys.exit(main())
