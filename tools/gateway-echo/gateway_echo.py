#!/usr/bin/env python3
"""A stand-in message gateway for trying the desk without WhatsApp.

Listens on 127.0.0.1 only, prints the phone and the decoded message of every
request (and the media file of a report request), and answers 200 with an
empty body (--status to answer another code, --refuse to refuse one number
as a gateway refuses a number that is not on WhatsApp). Point settings.txt
at it:

    printf '127.0.0.1TessarEncoding8080TessarEncodingsendTessarEncodingNorth' > settings.txt
    python3 tools/gateway-echo/gateway_echo.py --port 8080
"""

import argparse
import sys
from datetime import datetime
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qsl, urlsplit

HOST = "127.0.0.1"


class EchoHandler(BaseHTTPRequestHandler):
    status = 200
    refused = frozenset()

    def do_GET(self):
        parts = urlsplit(self.path)
        # Values arrive percent-encoded as UTF-8; keep empty ones visible.
        values = dict(parse_qsl(parts.query, keep_blank_values=True, encoding="utf-8",
                                errors="replace"))
        stamp = datetime.now().strftime("%H:%M:%S")
        lines = [f"--- {stamp} {parts.path}", f"phone:   {values.get('phone', '(none)')}"]
        if "media" in values:
            lines.append(f"media:   {values['media']}")
        lines.append("message:")
        lines.append(values.get("message", "(none)"))
        if values.get("phone") in self.refused:
            lines.append("(refused: 400 Not a WhatsApp number)")
            print("\n".join(lines), flush=True)
            self.send_response(400, "Not a WhatsApp number")
        else:
            print("\n".join(lines), flush=True)
            self.send_response(self.status)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, format, *args):
        pass  # the request is printed above


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8080, help="port to listen on (8080)")
    parser.add_argument("--status", type=int, default=200,
                        help="status code to answer with (200)")
    parser.add_argument("--refuse", action="append", default=[], metavar="PHONE",
                        help="answer 400 to this phone, as the gateway receives it "
                             "(2 first); may be given more than once")
    args = parser.parse_args()
    EchoHandler.status = args.status
    EchoHandler.refused = frozenset(args.refuse)
    server = ThreadingHTTPServer((HOST, args.port), EchoHandler)
    print(f"gateway echo on http://{HOST}:{server.server_address[1]}/ (Ctrl+C to stop)",
          flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
