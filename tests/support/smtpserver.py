#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An SMTP server on 127.0.0.1 for the e-mail channel's tests (Debian's
python3-aiosmtpd): STARTTLS required before AUTH LOGIN, which takes only
USER and PASSWORD. Each mail is recorded as a JSON line.

  smtpserver.py --log FILE --cert PEM --key PEM --user USER --password PASSWORD

Prints "PORT n" once it listens.
"""
import argparse
import email
import email.policy
import json
import socket
import ssl
import sys
import threading

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Recorder:
    def __init__(self, log):
        self.log = log
        self.lock = threading.Lock()

    async def handle_DATA(self, server, session, envelope):
        mail = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        record = {
            "from": envelope.mail_from,
            "to": envelope.rcpt_tos,
            "login": session.auth_data.decode() if isinstance(session.auth_data, bytes) else None,
            "tls": session.ssl is not None,
            "subject": str(mail["subject"]),
            "headerTo": str(mail["to"]),
            "body": mail.get_content(),
        }
        with self.lock, open(self.log, "a", encoding="utf-8") as log:
            log.write(json.dumps(record, ensure_ascii=False) + "\n")
        return "250 OK"


def main():
    parser = argparse.ArgumentParser()
    for name in ("--log", "--cert", "--key", "--user", "--password"):
        parser.add_argument(name, required=True)
    options = parser.parse_args()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(options.cert, options.key)

    def authenticate(server, session, envelope, mechanism, data):
        ok = mechanism == "LOGIN" and data.login.decode() == options.user \
            and data.password.decode() == options.password
        return AuthResult(success=ok, auth_data=data.login if ok else None)

    port = free_port()
    controller = Controller(Recorder(options.log), hostname="127.0.0.1", port=port,
                            tls_context=context, require_starttls=True,
                            authenticator=authenticate, auth_require_tls=True,
                            auth_exclude_mechanism=["PLAIN"])
    controller.start()
    print("PORT %d" % port, flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    sys.exit(main())
