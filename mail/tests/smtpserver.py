#!/usr/bin/python3
"""A loopback SMTP server for the mailer's tests (Debian's python3-aiosmtpd).

    smtpserver.py certs DIR KEYPASS
        Makes, with the openssl command, a root CA (karvelroot.pem), a server
        certificate for 127.0.0.1 (server.crt, server.key) and a client
        certificate (karvel.crt) whose key (karvel.key) is encrypted with
        KEYPASS, all signed by the root.

    smtpserver.py serve --out DIR [options]
        Binds 127.0.0.1 port 0, prints the port it got on one line and serves
        until its lifetime ends or its standard input closes. Every event goes
        to DIR/events.log, one line each ("connect", "ehlo NAME", "starttls",
        "auth MECH ok|fail LOGIN", "quit"); every delivered message to DIR/msg-N.eml
        (the bytes as received) with DIR/msg-N.env (MAIL FROM, then one
        recipient a line), each written whole and then renamed into place.
        Recipients starting with "bad", and each given with --refuse, are
        refused with 550. With --auth-needs-tls AUTH is offered only after
        STARTTLS (on a plain connection not at all).
        Mode "hostile" plays a fixed dialogue instead, for AUTH LOGIN and
        PLAIN (--offer): it puts stray lines into the AUTH exchange (--stray,
        --script; see Hostile) and records every line it receives in
        DIR/received.log.

It never binds anything but 127.0.0.1.
"""

import argparse
import asyncio
import hmac
import os
import secrets
import ssl
import subprocess
import sys
import threading

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def make_certs(folder, keypass):
    os.makedirs(folder, exist_ok=True)

    def run(*args):
        subprocess.run(["openssl", *args], cwd=folder, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    with open(os.path.join(folder, "server.ext"), "w") as f:
        f.write("subjectAltName=IP:127.0.0.1\n"
                "extendedKeyUsage=serverAuth\n")
    with open(os.path.join(folder, "client.ext"), "w") as f:
        f.write("extendedKeyUsage=clientAuth\n")
    run("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
        "-subj", "/CN=Karvel Test Root", "-keyout", "root.key",
        "-out", "karvelroot.pem")
    run("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=127.0.0.1",
        "-keyout", "server.key", "-out", "server.csr")
    run("x509", "-req", "-in", "server.csr", "-CA", "karvelroot.pem",
        "-CAkey", "root.key", "-CAcreateserial", "-days", "2",
        "-extfile", "server.ext", "-out", "server.crt")
    run("req", "-newkey", "rsa:2048", "-subj", "/CN=Karvel Test Client",
        "-passout", "pass:" + keypass, "-keyout", "karvel.key",
        "-out", "client.csr")
    run("x509", "-req", "-in", "client.csr", "-CA", "karvelroot.pem",
        "-CAkey", "root.key", "-CAcreateserial", "-days", "2",
        "-extfile", "client.ext", "-out", "karvel.crt")


class Recorder:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0
        os.makedirs(folder, exist_ok=True)

    def event(self, line):
        with open(os.path.join(self.folder, "events.log"), "a") as f:
            f.write(line + "\n")

    def write_whole(self, name, data):
        path = os.path.join(self.folder, name)
        with open(path + ".part", "wb") as f:
            f.write(data)
        os.replace(path + ".part", path)


class Handler:
    def __init__(self, recorder, user, password, refuse=()):
        self.recorder = recorder
        self.refuse = {a.lower() for a in refuse}
        self.user = user.encode()
        self.password = bytes.fromhex(password)

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.lower().startswith("bad") or address.lower() in self.refuse:
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        rec = self.recorder
        rec.count += 1
        env = "\n".join([envelope.mail_from] + envelope.rcpt_tos) + "\n"
        rec.write_whole("msg-%d.env" % rec.count, env.encode())
        rec.write_whole("msg-%d.eml" % rec.count, envelope.original_content)
        return "250 2.0.0 Message accepted"

    async def auth_CRAM__MD5(self, server, args):
        challenge = ("<%s@127.0.0.1>" % secrets.token_hex(8)).encode()
        answer = await server.challenge_auth(challenge)
        if not isinstance(answer, bytes) or b" " not in answer:
            return AuthResult(success=False, handled=False)
        login, digest = answer.rsplit(b" ", 1)
        expected = hmac.new(self.password, challenge, "md5").hexdigest().encode()
        ok = login == self.user and hmac.compare_digest(digest, expected)
        self.recorder.event("auth CRAM-MD5 %s %s" % ("ok" if ok else "fail", login.decode(errors="replace")))
        return AuthResult(success=ok, handled=False)

    def authenticate(self, server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login == self.user
              and auth_data.password == self.password)
        login = auth_data.login.decode(errors="replace") if isinstance(auth_data, LoginPassword) else ""
        self.recorder.event("auth %s %s %s" % (mechanism, "ok" if ok else "fail", login))
        # handled=False: the server itself answers a failed login with 535.
        return AuthResult(success=ok, handled=False, auth_data=auth_data)


def make_smtp_class(recorder):
    class RecordingSMTP(SMTP):
        def connection_made(self, transport):
            # Called again after STARTTLS, with the TLS transport.
            if self.transport is None:
                recorder.event("connect")
            super().connection_made(transport)

        async def smtp_EHLO(self, hostname):
            recorder.event("ehlo %s" % hostname)
            await super().smtp_EHLO(hostname)

        async def smtp_HELO(self, hostname):
            recorder.event("helo %s" % hostname)
            await super().smtp_HELO(hostname)

        async def smtp_QUIT(self, arg):
            recorder.event("quit")
            await super().smtp_QUIT(arg)

        async def smtp_STARTTLS(self, arg):
            recorder.event("starttls")
            await super().smtp_STARTTLS(arg)

    return RecordingSMTP


class Silent(asyncio.Protocol):
    """Accepts the connection and never says a word."""

    def __init__(self, recorder):
        self.recorder = recorder

    def connection_made(self, transport):
        self.recorder.event("connect")
        self.transport = transport


class Hostile(asyncio.Protocol):
    """A server that puts stray lines into the AUTH exchange.

    With --stray (one per connection, the last repeating) a line ending in
    CR LF goes before each "334" prompt. With --script (one per AUTH
    command, the last repeating) an entry "PLACE:BYTES" sends BYTES exactly
    as given (backslash escapes such as \\n and \\r\\n decoded) at one
    place: "auth" right after the AUTH command, "user" after the user name
    (LOGIN), "pass" after the last credential, before the verdict.
    """

    connections = 0
    auths = 0

    def __init__(self, recorder, strays, script, offer):
        self.recorder = recorder
        self.stray = strays[min(Hostile.connections, len(strays) - 1)] if strays else None
        Hostile.connections += 1
        self.script = script
        self.offer = offer
        self.place, self.raw = None, b""
        self.buffer = b""
        self.state = "command"

    def send(self, *lines):
        self.transport.write(b"".join(line.encode() + b"\r\n" for line in lines))

    def stray_at(self, place):
        if self.stray is not None:
            if place != "pass":
                self.send(self.stray)
        elif self.place == place:
            self.transport.write(self.raw)

    def connection_made(self, transport):
        self.transport = transport
        self.recorder.event("connect")
        self.send("220 test ESMTP")

    def data_received(self, data):
        self.buffer += data
        while b"\n" in self.buffer:
            line, self.buffer = self.buffer.split(b"\n", 1)
            self.line(line.rstrip(b"\r").decode(errors="replace"))

    def line(self, text):
        with open(os.path.join(self.recorder.folder, "received.log"), "a") as f:
            f.write(text + "\n")
        if self.state == "data":
            if text == ".":
                self.state = "command"
                self.recorder.count += 1
                self.send("250 2.0.0 Message accepted")
            return
        if self.state == "user":
            self.state = "password"
            self.stray_at("user")
            self.send("334 UGFzc3dvcmQ6")
            return
        if self.state == "password":
            self.state = "command"
            self.stray_at("pass")
            self.send("235 2.7.0 Authentication successful")
            return
        words = text.split()
        verb = words[0].upper() if words else ""
        if verb in ("EHLO", "HELO"):
            self.send("250-test", "250 AUTH " + self.offer)
        elif verb == "AUTH":
            if self.script:
                entry = self.script[min(Hostile.auths, len(self.script) - 1)]
                place, _, raw = entry.partition(":")
                self.place = place
                self.raw = raw.encode("latin-1").decode("unicode_escape").encode("latin-1")
            Hostile.auths += 1
            self.recorder.event("auth " + " ".join(words[1:2]))
            plain = len(words) > 1 and words[1].upper() == "PLAIN"
            if len(words) > 2:
                # The credentials came with the command: the verdict (PLAIN)
                # or the password (LOGIN) is next.
                self.state = "command" if plain else "password"
                self.stray_at("auth")
                self.send("235 2.7.0 Authentication successful" if plain else "334 UGFzc3dvcmQ6")
            else:
                self.state = "password" if plain else "user"
                self.stray_at("auth")
                self.send("334 " if plain else "334 VXNlcm5hbWU6")
        elif verb == "DATA":
            self.state = "data"
            self.send("354 go ahead")
        elif verb == "QUIT":
            self.recorder.event("quit")
            self.send("221 bye")
            self.transport.close()
        else:
            self.send("250 OK")


def server_context(certs, client_cert):
    ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    ctx.minimum_version = ssl.TLSVersion.TLSv1_2
    ctx.load_cert_chain(os.path.join(certs, "server.crt"), os.path.join(certs, "server.key"))
    if client_cert:
        ctx.load_verify_locations(os.path.join(certs, "karvelroot.pem"))
        ctx.verify_mode = ssl.CERT_REQUIRED
    return ctx


def serve(args):
    recorder = Recorder(args.out)
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    handler = Handler(recorder, args.user, args.password, args.refuse)
    tls = server_context(args.certs, args.client_cert) if args.mode in ("starttls", "implicit") else None

    if args.mode == "silent":
        factory = lambda: Silent(recorder)
    elif args.mode == "hostile":
        factory = lambda: Hostile(recorder, args.stray, args.script, args.offer)
    else:
        smtp_class = make_smtp_class(recorder)
        factory = lambda: smtp_class(
            handler,
            hostname="fixture.test",
            tls_context=tls if args.mode == "starttls" else None,
            authenticator=handler.authenticate,
            auth_require_tls=args.auth_needs_tls,
            auth_exclude_mechanism=args.exclude,
            timeout=args.lifetime,
            loop=loop)
    server = loop.run_until_complete(loop.create_server(
        factory, host="127.0.0.1", port=0,
        ssl=tls if args.mode == "implicit" else None))
    print(server.sockets[0].getsockname()[1], flush=True)

    stop = asyncio.Event()

    def watch_stdin():
        sys.stdin.read()
        loop.call_soon_threadsafe(stop.set)

    threading.Thread(target=watch_stdin, daemon=True).start()

    async def until_done():
        try:
            await asyncio.wait_for(stop.wait(), timeout=args.lifetime)
        except asyncio.TimeoutError:
            pass

    loop.run_until_complete(until_done())
    server.close()
    loop.close()


def main():
    parser = argparse.ArgumentParser()
    sub = parser.add_subparsers(dest="command", required=True)
    certs = sub.add_parser("certs")
    certs.add_argument("folder")
    certs.add_argument("keypass")
    srv = sub.add_parser("serve")
    srv.add_argument("--out", required=True)
    srv.add_argument("--mode", choices=["plain", "starttls", "implicit", "silent", "hostile"], default="plain")
    srv.add_argument("--certs", default="")
    srv.add_argument("--client-cert", action="store_true", help="require a client certificate")
    srv.add_argument("--user", default="mailuser")
    srv.add_argument("--password-hex", dest="password", default="secret".encode().hex(),
                     help="the password's bytes in hexadecimal (a password need not be UTF-8)")
    srv.add_argument("--exclude", action="append", default=[], help="an AUTH mechanism not to offer")
    srv.add_argument("--stray", action="append", default=[], help="hostile: the stray line of a connection")
    srv.add_argument("--script", action="append", default=[], help="hostile: PLACE:BYTES, one per AUTH command")
    srv.add_argument("--offer", default="LOGIN", help="hostile: the AUTH mechanisms offered")
    srv.add_argument("--refuse", action="append", default=[], help="a recipient refused with 550")
    srv.add_argument("--auth-needs-tls", action="store_true",
                     help="offer AUTH only after STARTTLS (none on a plain connection)")
    srv.add_argument("--lifetime", type=float, default=120.0)
    args = parser.parse_args()
    if args.command == "certs":
        make_certs(args.folder, args.keypass)
    else:
        serve(args)


if __name__ == "__main__":
    main()
