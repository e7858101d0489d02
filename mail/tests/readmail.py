#!/usr/bin/python3
"""Reads a received mail as a mail client would, with Python's email package.

    readmail.py FILE

Prints one JSON object: for each of From, To, Cc, Sender and Reply-To the
number of such headers ("From#") and their mailboxes ({"name", "addr"});
the subjects; the header names in order; the plain text body; and every
defect the parser found in the message or in one of these headers. Line
ends of the body are given as LF.
"""

import email
import email.policy
import json
import sys


def main():
    with open(sys.argv[1], "rb") as f:
        msg = email.message_from_bytes(f.read(), policy=email.policy.default)
    out = {"headers": list(msg.keys()), "defects": [type(d).__name__ for d in msg.defects]}
    for name in ("From", "To", "Cc", "Sender", "Reply-To"):
        values = msg.get_all(name) or []
        boxes = []
        for value in values:
            out["defects"] += ["%s: %s" % (name, type(d).__name__) for d in value.defects]
            for a in value.addresses:
                boxes.append({"name": a.display_name, "addr": a.addr_spec})
        out[name] = boxes
        out[name + "#"] = len(values)
    subjects = msg.get_all("Subject") or []
    out["Subject"] = [str(s) for s in subjects]
    out["defects"] += ["Subject: %s" % type(d).__name__ for s in subjects for d in s.defects]
    body = msg.get_body(preferencelist=("plain",))
    out["body"] = body.get_content().replace("\r\n", "\n") if body is not None else ""
    print(json.dumps(out))


if __name__ == "__main__":
    main()
