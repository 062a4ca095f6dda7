#!/usr/bin/env python3
"""A loopback update server for the tests.

Serves the files of --folder over HTTPS (or plain HTTP with --plain) on
127.0.0.1 at --port (or a free port), which it writes to --port-file once it listens.
The query string is ignored. A file NAME.answer beside NAME changes the
answer: "CODE LOCATION" answers with that status and Location header,
"stall" accepts the request and never answers; "trickle FILE" answers 200 with
FILE's bytes (beside NAME) at two bytes a second. Every request path is
appended to requests.log in the folder. The server stops by itself after
--lifetime seconds.
"""
import argparse
import http.server
import os
import ssl
import threading
import time


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--folder", required=True)
    parser.add_argument("--port-file", required=True)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--plain", action="store_true")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--lifetime", type=float, default=300)
    args = parser.parse_args()
    folder = args.folder

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *unused):
            pass

        def do_GET(self):
            with open(os.path.join(folder, "requests.log"), "a") as log:
                log.write(self.path + "\n")
            name = os.path.basename(self.path.split("?", 1)[0])
            path = os.path.join(folder, name)
            answer = path + ".answer"
            if name and os.path.isfile(answer):
                with open(answer) as f:
                    words = f.read().split()
                if words and words[0] == "stall":
                    time.sleep(args.lifetime)
                    return
                if words and words[0] == "trickle":
                    with open(os.path.join(folder, words[1]), "rb") as f:
                        body = f.read()
                    self.send_response(200)
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.flush()
                    try:
                        for at in range(0, len(body), 2):
                            self.wfile.write(body[at:at + 2])
                            self.wfile.flush()
                            time.sleep(1)
                    except OSError:
                        pass
                    return
                self.send_response(int(words[0]))
                if len(words) > 1:
                    self.send_header("Location", words[1])
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            if not name or not os.path.isfile(path):
                self.send_response(404)
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            with open(path, "rb") as f:
                body = f.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/octet-stream")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    if not args.plain:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    timer = threading.Timer(args.lifetime, lambda: os._exit(0))
    timer.daemon = True
    timer.start()
    port_file = args.port_file
    with open(port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
