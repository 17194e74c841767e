#!/usr/bin/env python3
"""A print server for the tests: one printer queue over IPP on 127.0.0.1, at a free port that it prints as
"PORT <n>" on its first line, in Python's standard library only. It answers what the print system's client asks
while it lists printers and hands over a job: the printer list, the default printer, the printer's attributes;
every job it refuses with the status given by --refuse (an IPP status code, e.g. 0x0506 for
server-error-not-accepting-jobs) and the text of --reason, or with --refuse 0 takes it. Each operation it receives
is written to standard output as "IPP <operation>" before it is answered. It ends when standard input closes.

    python3 printserver.py --printer Refusing --refuse 0x0506 --reason "The printer is out of order."
"""

import argparse
import http.server
import socketserver
import struct
import sys
import threading

# Value tags.
INTEGER, BOOLEAN, ENUM = 0x21, 0x22, 0x23
TEXT, NAME, KEYWORD, URI, CHARSET, LANGUAGE, MIME = 0x41, 0x42, 0x44, 0x45, 0x47, 0x48, 0x49
# Group tags.
OPERATION, JOB, PRINTER, END = 0x01, 0x02, 0x04, 0x03

OPERATIONS = {0x0002: "Print-Job", 0x0005: "Create-Job", 0x0006: "Send-Document", 0x000B: "Get-Printer-Attributes",
              0x4001: "CUPS-Get-Default", 0x4002: "CUPS-Get-Printers"}


def attribute(tag, name, value):
    if tag in (INTEGER, ENUM):
        data = struct.pack(">i", value)
    elif tag == BOOLEAN:
        data = bytes([1 if value else 0])
    else:
        data = value.encode("utf-8")
    return bytes([tag]) + struct.pack(">H", len(name)) + name.encode() + struct.pack(">H", len(data)) + data


def response(status, request_id, message, printers, job=b""):
    body = struct.pack(">BBHI", 2, 0, status, request_id) + bytes([OPERATION])
    body += attribute(CHARSET, "attributes-charset", "utf-8")
    body += attribute(LANGUAGE, "attributes-natural-language", "en")
    if message:
        body += attribute(TEXT, "status-message", message)
    for printer in printers:
        body += bytes([PRINTER]) + printer
    if job:
        body += bytes([JOB]) + job
    return body + bytes([END])


def operation_of(body):
    if len(body) < 8:
        return None, 0
    _, _, operation, request_id = struct.unpack(">BBHI", body[:8])
    return operation, request_id


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def printer(self):
        options = self.server.options
        uri = "ipp://127.0.0.1:%d/printers/%s" % (self.server.server_address[1], options.printer)
        return b"".join([
            attribute(NAME, "printer-name", options.printer),
            attribute(URI, "printer-uri-supported", uri),
            attribute(URI, "device-uri", "file:///dev/null"),
            attribute(TEXT, "printer-info", options.printer),
            attribute(TEXT, "printer-location", ""),
            attribute(TEXT, "printer-make-and-model", "Test printer"),
            attribute(ENUM, "printer-state", 3),
            attribute(KEYWORD, "printer-state-reasons", "none"),
            attribute(BOOLEAN, "printer-is-accepting-jobs", True),
            attribute(BOOLEAN, "printer-is-shared", False),
            attribute(INTEGER, "printer-type", 0x4 | 0x8 | 0x10 | 0x40 | 0x80000),
            attribute(MIME, "document-format-supported", "application/pdf"),
            attribute(KEYWORD, "media-supported", "iso_a4_210x297mm"),
            attribute(KEYWORD, "media-default", "iso_a4_210x297mm"),
        ])

    def job(self):
        uri = "ipp://127.0.0.1:%d/jobs/1" % self.server.server_address[1]
        return attribute(INTEGER, "job-id", 1) + attribute(URI, "job-uri", uri) + attribute(ENUM, "job-state", 3)

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = b""
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline().strip():
                        pass
                    return body
                body += self.rfile.read(size)
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get("Content-Length", "0")))

    def answer(self, code, content_type, body):
        self.send_response(code)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        # No PPD: the printer is described by its IPP attributes alone.
        self.answer(404, "text/plain", b"not found")

    def do_POST(self):
        body = self.read_body()
        operation, request_id = operation_of(body)
        sys.stdout.write("IPP %s\n" % OPERATIONS.get(operation, hex(operation or 0)))
        sys.stdout.flush()
        options = self.server.options
        if operation in (0x0002, 0x0005, 0x0006) and options.refuse:
            reply = response(options.refuse, request_id, options.reason, [])
        elif operation in (0x0002, 0x0005, 0x0006):
            reply = response(0x0000, request_id, "", [], self.job())
        elif operation in (0x000B, 0x4001, 0x4002):
            reply = response(0x0000, request_id, "", [self.printer()])
        else:
            reply = response(0x0501, request_id, "", [])  # server-error-operation-not-supported
        self.answer(200, "application/ipp", reply)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def handle_error(self, request, client_address):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--printer", default="Refusing")
    parser.add_argument("--refuse", default="0x0506")
    parser.add_argument("--reason", default="")
    options = parser.parse_args()
    options.refuse = int(options.refuse, 0)
    server = Server(("127.0.0.1", 0), Handler)
    server.options = options
    print("PORT %d" % server.server_address[1], flush=True)
    threading.Thread(target=lambda: (sys.stdin.read(), server.shutdown()), daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
