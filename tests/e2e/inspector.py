"""Reads what a page shows through the web engine's own remote inspector.

WebKitGTK serves its remote inspector when the environment variable
WEBKIT_INSPECTOR_HTTP_SERVER=host:port is set for the process; the program itself
has no switch for it. The harness sets it for the program under test and uses it
to evaluate expressions in the main frame (the start page's texts, its globals),
so tests see the page without any hook inside the program.

The inspector speaks JSON messages over a WebSocket (RFC 6455); the page's
commands travel wrapped in Target.sendMessageToTarget. Only what the tests need is
here: connect, follow the page target across navigations, Runtime.evaluate.
"""

import base64
import json
import os
import re
import socket
import struct
import time
import urllib.request


class InspectorError(Exception):
    pass


class _WebSocket:
    """A minimal RFC 6455 client: text frames, masking, ping/close handling."""

    def __init__(self, host, port, path, timeout=10.0):
        self.sock = socket.create_connection((host, port), timeout=timeout)
        key = base64.b64encode(os.urandom(16)).decode()
        request = (f"GET {path} HTTP/1.1\r\nHost: {host}:{port}\r\nUpgrade: websocket\r\n"
                   f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n")
        self.sock.sendall(request.encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise InspectorError("inspector closed the connection during the handshake")
            head += chunk
        head, _, self.buffer = head.partition(b"\r\n\r\n")
        if b" 101 " not in head.split(b"\r\n", 1)[0]:
            raise InspectorError("inspector refused the WebSocket: " + head.decode(errors="replace"))

    def _read(self, n):
        while len(self.buffer) < n:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise InspectorError("inspector connection closed")
            self.buffer += chunk
        data, self.buffer = self.buffer[:n], self.buffer[n:]
        return data

    def send(self, text):
        payload = text.encode()
        header = bytearray([0x81])
        n = len(payload)
        if n < 126:
            header.append(0x80 | n)
        elif n < 65536:
            header.append(0x80 | 126)
            header += struct.pack("!H", n)
        else:
            header.append(0x80 | 127)
            header += struct.pack("!Q", n)
        mask = os.urandom(4)
        header += mask
        self.sock.sendall(bytes(header) + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def receive(self, timeout):
        """Returns the next text message, or None when none came within timeout."""
        self.sock.settimeout(timeout)
        message = b""
        try:
            while True:
                b0, b1 = self._read(2)
                n = b1 & 0x7F
                if n == 126:
                    n = struct.unpack("!H", self._read(2))[0]
                elif n == 127:
                    n = struct.unpack("!Q", self._read(8))[0]
                mask = self._read(4) if b1 & 0x80 else None
                data = self._read(n)
                if mask:
                    data = bytes(b ^ mask[i % 4] for i, b in enumerate(data))
                opcode = b0 & 0x0F
                if opcode == 0x8:
                    raise InspectorError("inspector closed the WebSocket")
                if opcode == 0x9:  # ping -> pong
                    self.sock.sendall(bytes([0x8A, 0x80 | len(data)]) + b"\0\0\0\0" + data)
                    continue
                if opcode in (0x1, 0x0):
                    message += data
                    if b0 & 0x80:
                        return message.decode()
        except socket.timeout:
            return None

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass


class Inspector:
    """One connection to the inspector of the program's (only) web view."""

    def __init__(self, port, host="127.0.0.1", timeout=15.0):
        self.host, self.port = host, port
        path = self._find_target(timeout)
        self.ws = _WebSocket(host, port, path)
        self.target = None
        self.next_id = 1
        self.replies = {}
        deadline = time.monotonic() + timeout
        while self.target is None and time.monotonic() < deadline:
            self._pump(0.5)
        if self.target is None:
            raise InspectorError("the inspector announced no page target")

    def _find_target(self, timeout):
        deadline = time.monotonic() + timeout
        last = None
        while time.monotonic() < deadline:
            try:
                page = urllib.request.urlopen(f"http://{self.host}:{self.port}/", timeout=2).read().decode()
                found = re.search(r"ws=' \+ window\.location\.host \+ '(/socket/[^']+)'", page)
                if found:
                    return found.group(1)
                last = "no inspectable target listed"
            except OSError as error:
                last = error
            time.sleep(0.2)
        raise InspectorError(f"inspector not reachable on {self.host}:{self.port}: {last}")

    def _pump(self, timeout):
        text = self.ws.receive(timeout)
        if text is None:
            return
        message = json.loads(text)
        method = message.get("method")
        params = message.get("params", {})
        if method == "Target.targetCreated":
            info = params.get("targetInfo", {})
            if info.get("type") == "page" and not info.get("isProvisional"):
                self.target = info["targetId"]
        elif method == "Target.didCommitProvisionalTarget":
            self.target = params.get("newTargetId", self.target)
        elif method == "Target.targetDestroyed":
            if params.get("targetId") == self.target:
                self.target = None
        elif method == "Target.dispatchMessageFromTarget":
            inner = json.loads(params["message"])
            if "id" in inner:
                self.replies[inner["id"]] = inner

    def evaluate(self, expression, timeout=10.0):
        """Evaluates expression in the page's main frame and returns its JSON value.

        Retries across a navigation that replaces the page target meanwhile."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            while self.target is None and time.monotonic() < deadline:
                self._pump(0.2)
            if self.target is None:
                break
            target = self.target
            call_id = self.next_id
            self.next_id += 1
            inner = {"id": call_id, "method": "Runtime.evaluate",
                     "params": {"expression": expression, "returnByValue": True}}
            self.ws.send(json.dumps({"id": call_id, "method": "Target.sendMessageToTarget",
                                     "params": {"targetId": target, "message": json.dumps(inner)}}))
            while call_id not in self.replies and self.target == target and time.monotonic() < deadline:
                self._pump(0.2)
            reply = self.replies.pop(call_id, None)
            if reply is None:
                continue  # the target went away (navigation): ask the new one
            if "error" in reply:
                raise InspectorError(f"evaluate failed: {reply['error']}")
            result = reply["result"]
            if result.get("wasThrown"):
                raise InspectorError(f"{expression!r} threw: {result['result'].get('description')}")
            return result["result"].get("value")
        raise InspectorError(f"no answer to {expression!r} within {timeout} s")

    def close(self):
        self.ws.close()
