"""A language server client in Python's standard library, for the tests of
tarvex-lint --lsp: it frames messages itself, so that the tests see the
bytes the server writes."""
import json
import os
import select
import subprocess
import time
import urllib.parse

TIMEOUT = 20


def uri(path):
    return "file://" + urllib.parse.quote(os.path.abspath(path))


def frame(message):
    body = json.dumps(message).encode()
    return b"Content-Length: %d\r\n\r\n" % len(body) + body


class Client:
    def __init__(self, program, cwd, wrap=()):
        """`wrap`: the emulator and its arguments that run `program`."""
        self.proc = subprocess.Popen(
            [*wrap, program, "--lsp"], cwd=cwd, stdin=subprocess.PIPE,
            stdout=subprocess.PIPE)
        self.buffer = b""
        self.next_id = 1
        self.notifications = []

    def write(self, data):
        self.proc.stdin.write(data)
        self.proc.stdin.flush()

    def send(self, message):
        message["jsonrpc"] = "2.0"
        self.write(frame(message))

    def notify(self, method, params):
        self.send({"method": method, "params": params})

    def request(self, method, params):
        rid = self.next_id
        self.next_id += 1
        self.send({"id": rid, "method": method, "params": params})
        return self.response(rid)

    def response(self, rid):
        """The response to request `rid`; notifications on the way are
        kept, requests of the server answered with null."""
        while True:
            msg = self.read()
            if msg is None:
                raise AssertionError("server closed its output awaiting %r" % rid)
            if "method" in msg and "id" in msg:
                self.send({"id": msg["id"], "result": None})
            elif "method" in msg:
                self.notifications.append(msg)
            elif msg.get("id") == rid:
                return msg

    def read(self):
        """One message, or None at the end of the server's output."""
        while True:
            head, sep, rest = self.buffer.partition(b"\r\n\r\n")
            if sep:
                length = None
                for line in head.split(b"\r\n"):
                    name, _, value = line.partition(b":")
                    if name.strip().lower() == b"content-length":
                        length = int(value)
                if length is None:
                    raise AssertionError("header without a length: %r" % head)
                if len(rest) >= length:
                    self.buffer = rest[length:]
                    return json.loads(rest[:length])
            chunk = self.chunk()
            if not chunk:
                if self.buffer:
                    raise AssertionError("output ends inside a message: %r" % self.buffer[:200])
                return None
            self.buffer += chunk

    def chunk(self):
        ready, _, _ = select.select([self.proc.stdout], [], [], TIMEOUT)
        if not ready:
            raise AssertionError("no answer from the server in %d s" % TIMEOUT)
        return os.read(self.proc.stdout.fileno(), 65536)

    def diagnostics(self):
        """The last diagnostics published for each URI."""
        out = {}
        for n in self.notifications:
            if n["method"] == "textDocument/publishDiagnostics":
                out[n["params"]["uri"]] = n["params"]["diagnostics"]
        return out

    def settle(self):
        """Waits for every notification sent before an answer to a
        request: the server answers in order."""
        self.request("workspace/symbol", {"query": "\x00none"})

    def initialize(self, roots, encodings=None, options=None):
        caps = {"general": {"positionEncodings": encodings}} if encodings else {}
        params = {
            "processId": None, "rootUri": uri(roots[0]), "capabilities": caps,
            "workspaceFolders": [{"uri": uri(r), "name": os.path.basename(r)}
                                 for r in roots]}
        if options is not None:
            params["initializationOptions"] = options
        return self.request("initialize", params)

    def close(self):
        """Shuts the server down; its exit status."""
        self.request("shutdown", None)
        self.notify("exit", None)
        self.proc.stdin.close()
        try:
            return self.proc.wait(TIMEOUT)
        finally:
            self.proc.stdout.close()

    def wait(self):
        """The exit status, once the server ends by itself."""
        deadline = time.time() + TIMEOUT
        while self.proc.poll() is None:
            if time.time() > deadline:
                self.proc.kill()
                raise AssertionError("the server did not exit")
            time.sleep(0.02)
        return self.proc.returncode
