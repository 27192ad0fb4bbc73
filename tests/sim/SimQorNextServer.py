#!/usr/bin/env python3
"""Simulated QOR.Next cloud service on loopback, for the cloud client's tests.

Answers HTTPS POST requests from a script of canned answers and writes every request it receives
as one JSON line to the request log. Prints "PORT <https port> <plain port>" once it listens.

Script (JSON file, read again for every request): {"routes": {"<path>": <answer> or [<answer>, ...]}}
  A list is answered in order, its last answer repeated. An answer:
  {"status": 200, "body": <object or text>, "delay": <seconds>, "headers": {...}}
  A body given as an object is sent as JSON; a text is sent as it is.
  Paths not in the script get 404.
  An answer with "stream": {"size": <bytes>, "chunk": <bytes>, "interval": <seconds>,
  "framing": "length" | "chunked" | "close"} sends its body padded with spaces to size bytes, a
  chunk at a time with interval between chunks: with its Content-Length, in chunked transfer
  coding, or ended by closing the connection. When it ends (sent whole or the client went away)
  it writes {"streamed": <path>, "size": <bytes>, "sent": <bytes>, "complete": <bool>} to the log.

A GET request is logged ("method": "GET") and answered 405: the service takes POST only.

Modes:
  --tls default   TLS 1.2 or later (the library's defaults)
  --tls 1.0       only TLS 1.0
  --silent        listen but never accept: connections hang before the TLS handshake

A plain HTTP listener on a second port answers nothing but logs what reaches it, so a test can
tell that nothing was sent in clear.
"""

import argparse
import http.server
import json
import socket
import ssl
import sys
import threading
import time
import warnings


class Script:
    """The script file is read again for every request, so a test may replace it between cases;
    a new script starts its answer lists from the beginning."""

    def __init__(self, file_name):
        self.file_name = file_name
        self.text = None
        self.routes = {}
        self.counts = {}
        self.lock = threading.Lock()

    def answer(self, path):
        with self.lock:
            with open(self.file_name, encoding="utf-8") as file:
                text = file.read()
            if text != self.text:
                self.text = text
                self.routes = json.loads(text).get("routes", {})
                self.counts = {}
            route = self.routes.get(path)
            if route is None:
                return {"status": 404, "body": {"successful": False, "errorMessage": "Not found"}}
            if isinstance(route, dict):
                return route
            index = self.counts.get(path, 0)
            self.counts[path] = index + 1
            return route[min(index, len(route) - 1)]


class RequestLog:
    def __init__(self, file_name):
        self.file_name = file_name
        self.lock = threading.Lock()

    def write(self, entry):
        line = json.dumps(entry, ensure_ascii=True)
        with self.lock, open(self.file_name, "a", encoding="ascii") as log:
            log.write(line + "\n")


def make_handler(script, request_log, scheme):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, format, *args):
            pass

        def do_POST(self):
            length = int(self.headers.get("Content-Length") or 0)
            raw = self.rfile.read(length) if length > 0 else b""
            text = raw.decode("utf-8", errors="replace")
            try:
                parsed = json.loads(text)
            except ValueError:
                parsed = None
            request_log.write({"scheme": scheme, "method": "POST", "path": self.path, "raw": text, "json": parsed,
                               "contentType": self.headers.get("Content-Type")})
            if scheme == "http":
                self.send_response(500)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            answer = script.answer(self.path)
            time.sleep(float(answer.get("delay", 0)))
            body = answer.get("body", "")
            data = (body if isinstance(body, str) else json.dumps(body)).encode("utf-8")
            self.send_response(int(answer.get("status", 200)))
            for name, value in answer.get("headers", {}).items():
                self.send_header(name, value)
            if "stream" in answer:
                self.stream(data, answer["stream"])
                return
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data)
            self.close_connection = True

        def do_GET(self):
            request_log.write({"scheme": scheme, "method": "GET", "path": self.path,
                               "contentType": self.headers.get("Content-Type")})
            self.send_response(405)
            self.send_header("Allow", "POST")
            self.send_header("Content-Length", "0")
            self.send_header("Connection", "close")
            self.end_headers()
            self.close_connection = True

        def stream(self, data, stream):
            size = max(int(stream["size"]), len(data))
            chunk_size = max(int(stream.get("chunk", 65536)), 1)
            interval = float(stream.get("interval", 0))
            framing = stream.get("framing", "length")
            self.send_header("Content-Type", "application/json")
            if framing == "length":
                self.send_header("Content-Length", str(size))
            elif framing == "chunked":
                self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Connection", "close")
            self.close_connection = True
            sent = 0
            complete = False
            try:
                self.end_headers()
                while sent < size:
                    piece = data[sent:sent + chunk_size]
                    piece += b" " * (min(chunk_size, size - sent) - len(piece))
                    if framing == "chunked":
                        self.wfile.write(b"%X\r\n" % len(piece) + piece + b"\r\n")
                    else:
                        self.wfile.write(piece)
                    sent += len(piece)
                    if sent < size:
                        time.sleep(interval)
                if framing == "chunked":
                    self.wfile.write(b"0\r\n\r\n")
                complete = True
            except OSError:  # the client went away (ssl.SSLError is an OSError too)
                pass
            request_log.write({"streamed": self.path, "size": size, "sent": sent, "complete": complete})

    return Handler


class TlsServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, address, handler, context, request_log):
        super().__init__(address, handler)
        self.context = context
        self.request_log = request_log

    def finish_request(self, request, client_address):
        # The handshake runs in the request's own thread, so a stalled client stalls nobody else.
        try:
            request = self.context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as error:
            self.request_log.write({"handshakeFailed": str(error)})
            return
        super().finish_request(request, client_address)


def tls_context(mode, cert, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    if mode == "1.0":
        context.set_ciphers("DEFAULT:@SECLEVEL=0")
        context.minimum_version = ssl.TLSVersion.TLSv1
        context.maximum_version = ssl.TLSVersion.TLSv1
    return context


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--script", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--tls", default="default", choices=["default", "1.0"])
    parser.add_argument("--silent", action="store_true")
    args = parser.parse_args()

    script = Script(args.script)
    request_log = RequestLog(args.log)
    open(args.log, "w").close()

    plain = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(script, request_log, "http"))
    plain.daemon_threads = True
    threading.Thread(target=plain.serve_forever, daemon=True).start()

    if args.silent:
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.bind(("127.0.0.1", 0))
        listener.listen(16)
        port = listener.getsockname()[1]
        print("PORT %d %d" % (port, plain.server_address[1]), flush=True)
        while True:
            time.sleep(3600)

    warnings.simplefilter("ignore", DeprecationWarning)  # TLS 1.0 is deprecated, on purpose here
    server = TlsServer(("127.0.0.1", 0), make_handler(script, request_log, "https"),
                       tls_context(args.tls, args.cert, args.key), request_log)
    print("PORT %d %d" % (server.server_address[1], plain.server_address[1]), flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
