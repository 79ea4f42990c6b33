#!/usr/bin/env python3
"""A small HTTPS server on 127.0.0.1 for the tests of the download code.

Usage: https_test_server.py CERT KEY FOLDER
Prints the port it listens on, then serves until it is stopped:
  /api/REST (any method)    logs the request as one JSON line to DIR/api-requests.jsonl (DIR the
                            folder above FOLDER) and answers as DIR/api-answer.json says:
                            {"status": N, "body": TEXT, "bytes": N (a body of N "x" instead),
                            "headers": [[NAME, VALUE], ...], "hang": true (never answer)};
                            204 without that file
  /status/N                 answers N (a short body, none for 204 and 304)
  /bytes/N                  answers 200 with exactly N bytes
  /endless                  answers 200 with a body that never ends (no length given)
  /agent                    answers 200 with the request's User-Agent
  /redirect/https/REST      302 to https://127.0.0.1:PORT/REST
  /redirect/http/REST       302 to http://127.0.0.1:PORT/REST
  /files/NAME               answers 200 with FOLDER/NAME, or 404
  /unknown-version          answers with the status line of an HTTP version no client speaks
  /lookup?bundleId=A,B,...  answers {"results": [...]}: the elements of FOLDER/lookup.json (a list)
                            whose "bundleId" is one of those asked for, in the file's order
  /slow/NAME                answers like /files/NAME once 7 transfers are in flight or half a
                            second has passed, so that a client running too many at once shows
  /inflight                 answers the most transfers that were in flight at once on /slow/
Every request's path and query is appended to FOLDER/../requests.log as it arrives.
"""
import http.server
import json
import os
import ssl
import sys
import threading
import time
import urllib.parse


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, code, body=b"", headers=()):
        self.send_response(code)
        for key, value in headers:
            self.send_header(key, value)
        empty = code in (204, 304)
        if not empty:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if not empty:
            self.wfile.write(body)

    def api(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        top = os.path.dirname(self.server.folder)
        entry = {"method": self.command, "path": self.path, "headers": [[k, v] for k, v in self.headers.items()],
                 "body": body.decode("utf-8", "replace")}
        with self.server.log_lock:
            with open(os.path.join(top, "api-requests.jsonl"), "a") as log:
                log.write(json.dumps(entry) + "\n")
        try:
            with open(os.path.join(top, "api-answer.json")) as f:
                answer = json.load(f)
        except FileNotFoundError:
            answer = {"status": 204}
        try:
            if answer.get("hang"):
                time.sleep(600)
                return
            data = b"x" * answer["bytes"] if "bytes" in answer else answer.get("body", "").encode()
            self.answer(answer.get("status", 200), data, [tuple(h) for h in answer.get("headers", [])])
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass

    do_POST = do_PUT = do_DELETE = do_PATCH = api

    def serve_file(self, name):
        path = os.path.join(self.server.folder, name)
        if name not in ("", ".", "..") and "/" not in name and os.path.isfile(path):
            with open(path, "rb") as f:
                self.answer(200, f.read())
        else:
            self.answer(404, b"not found\n")

    def slow(self, name):
        server = self.server
        with server.flight:
            server.in_flight += 1
            server.most_in_flight = max(server.most_in_flight, server.in_flight)
            server.flight.notify_all()
            deadline = time.monotonic() + 0.5
            while server.in_flight < 7 and time.monotonic() < deadline:
                server.flight.wait(deadline - time.monotonic())
        try:
            self.serve_file(name)
        finally:
            with server.flight:
                server.in_flight -= 1

    def lookup(self):
        query = urllib.parse.parse_qs(self.path.split("?", 1)[1] if "?" in self.path else "")
        asked = set(",".join(query.get("bundleId", [])).split(","))
        try:
            with open(os.path.join(self.server.folder, "lookup.json")) as f:
                known = json.load(f)
        except OSError:
            known = []
        results = [r for r in known if isinstance(r, dict) and r.get("bundleId") in asked]
        self.answer(200, json.dumps({"resultCount": len(results), "results": results}).encode())

    def do_GET(self):
        if self.path.startswith("/api/"):
            return self.api()
        with self.server.log_lock:
            with open(self.server.log, "a") as log:
                log.write(self.path + "\n")
        parts = self.path.split("?", 1)[0].lstrip("/").split("/")
        port = self.server.server_address[1]
        try:
            if parts[0] == "lookup" and len(parts) == 1:
                self.lookup()
            elif parts[0] == "slow" and len(parts) == 2:
                self.slow(parts[1])
            elif parts[0] == "inflight":
                with self.server.flight:
                    most = self.server.most_in_flight
                self.answer(200, b"%d" % most)
            elif parts[0] == "status":
                code = int(parts[1])
                self.answer(code, b"status %d\n" % code)
            elif parts[0] == "bytes":
                self.answer(200, b"k" * int(parts[1]))
            elif parts[0] == "endless":
                self.send_response(200)
                self.send_header("Connection", "close")
                self.end_headers()
                piece = b"e" * 65536
                while True:
                    self.wfile.write(piece)
            elif parts[0] == "agent":
                self.answer(200, (self.headers.get("User-Agent") or "").encode())
            elif parts[0] == "redirect" and parts[1] in ("https", "http"):
                target = "%s://127.0.0.1:%d/%s" % (parts[1], port, "/".join(parts[2:]))
                self.answer(302, b"", [("Location", target)])
            elif parts[0] == "unknown-version":
                self.wfile.write(b"HTTP/4.2 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nhi")
                self.close_connection = True
            elif parts[0] == "files" and len(parts) == 2:
                self.serve_file(parts[1])
            else:
                self.answer(404, b"not found\n")
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            pass


class Server(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # clients that refuse the certificate or hang up are part of the tests


def main():
    cert, key, folder = sys.argv[1:4]
    server = Server(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.folder = folder
    server.log = os.path.join(os.path.dirname(os.path.abspath(folder)), "requests.log")
    server.log_lock = threading.Lock()
    server.flight = threading.Condition()
    server.in_flight = 0
    server.most_in_flight = 0
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
