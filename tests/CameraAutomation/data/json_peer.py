#!/usr/bin/python3
# An independent HTTP peer for url actions: reads each request's JSON body with Python's own
# parser and answers 200 when it equals the JSON document in argv[1], 409 otherwise. Prints its
# port once it listens on 127.0.0.1.
import json
import sys
from http.server import BaseHTTPRequestHandler, HTTPServer

with open(sys.argv[1], "rb") as f:
    expected = json.loads(f.read())


class Handler(BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        try:
            same = json.loads(body) == expected and self.headers.get("Content-Type") == "application/json"
        except ValueError:
            same = False
        self.send_response(200 if same else 409)
        self.send_header("Content-Length", "0")
        self.end_headers()
        sys.stdout.write("key %s\n" % self.headers.get("Idempotency-Key"))
        sys.stdout.flush()

    def log_message(self, *args):
        pass


server = HTTPServer(("127.0.0.1", 0), Handler)
print("port %d" % server.server_address[1], flush=True)
server.serve_forever()
