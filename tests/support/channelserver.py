#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""A web server on 127.0.0.1 for the alert channels' tests: it records each
request it gets as a JSON line and answers as told. Signatures are worked
out here, apart from the program, from the secret given.

  channelserver.py --log FILE [--cert PEM --key PEM] [--statuses 500,200]
                   [--reply TEXT] [--hang] [--secret S]

Prints "PORT n" once it listens. --statuses gives the status of each request
in turn, the last one for every later request; --hang records a request and
never answers it.
"""
import argparse
import base64
import hashlib
import hmac
import http.server
import json
import ssl
import sys
import threading
import time
import urllib.parse


def expected_signatures(secret, query, body):
    """The signatures a request with this secret must carry."""
    expected = {}
    key = secret.encode()
    expected["webhook"] = hmac.new(key, body, hashlib.sha256).hexdigest()
    # DingTalk: the timestamp (ms) of the query, the sign percent-encoded.
    for name, value in (pair.split("=", 1) for pair in query.split("&") if "=" in pair):
        if name == "timestamp":
            digest = hmac.new(key, (value + "\n" + secret).encode(), hashlib.sha256).digest()
            expected["dingtalk"] = urllib.parse.quote_plus(base64.b64encode(digest).decode())
    # Feishu: the timestamp (s) in the body; key timestamp + "\n" + secret.
    try:
        stamp = json.loads(body.decode()).get("timestamp")
    except (ValueError, AttributeError):
        stamp = None
    if isinstance(stamp, str):
        digest = hmac.new((stamp + "\n" + secret).encode(), b"", hashlib.sha256).digest()
        expected["feishu"] = base64.b64encode(digest).decode()
    return expected


def handler_class(options, lock):
    statuses = [int(s) for s in options.statuses.split(",")]
    served = [0]

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(length)
            path, _, query = self.path.partition("?")
            with lock:
                status = statuses[min(served[0], len(statuses) - 1)]
                served[0] += 1
                record = {
                    "path": path,
                    "query": query,
                    "headers": {k.lower(): v for k, v in self.headers.items()},
                    "body": body.decode("utf-8", "replace"),
                    "status": 0 if options.hang else status,
                }
                if options.secret:
                    record["expected"] = expected_signatures(options.secret, query, body)
                with open(options.log, "a", encoding="utf-8") as log:
                    log.write(json.dumps(record, ensure_ascii=False) + "\n")
            if options.hang:
                while True:
                    time.sleep(60)
            reply = options.reply.encode()
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(reply)))
            self.end_headers()
            self.wfile.write(reply)

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--statuses", default="200")
    parser.add_argument("--reply", default="{}")
    parser.add_argument("--hang", action="store_true")
    parser.add_argument("--secret", default="")
    options = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler_class(options, threading.Lock()))
    server.daemon_threads = True
    if options.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(options.cert, options.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
