"""A stand-in Wayland compositor for the session tests: a Unix socket speaking just enough of the
wire protocol for an idle watch.

It lists the globals it is given (a wl_seat and an idle notifier, say), answers wl_display.sync,
keeps the idle notifications its clients ask for (ext_idle_notifier_v1's get_idle_notification
and get_input_idle_notification, org_kde_kwin_idle's get_idle_timeout) with their timeouts, and
sends them idled and resumed on command. A notification asked for while the stand-in is idle
gets its idled at once, as a real compositor would once the timeout passed without input.
"""
import os
import socket
import struct
import threading

# Each notifier's requests that make a notification: opcode, name, and the order of its
# timeout and seat after the new object's id.
NOTIFICATION_REQUESTS = {
    ("ext_idle_notifier_v1", 1): ("get_idle_notification", "timeout-seat"),
    ("ext_idle_notifier_v1", 2): ("get_input_idle_notification", "timeout-seat"),
    ("org_kde_kwin_idle", 0): ("get_idle_timeout", "seat-timeout"),
}


def message(object_id, opcode, body=b""):
    return struct.pack("=II", object_id, (8 + len(body)) << 16 | opcode) + body


def split_messages(unread):
    """The whole messages at the start of `unread` as (object id, opcode, body), and the bytes
    after them, which wait for the rest of their message."""
    messages = []
    while len(unread) >= 8:
        object_id, size_and_opcode = struct.unpack_from("=II", unread)
        size = size_and_opcode >> 16
        if len(unread) < size:
            break
        messages.append((object_id, size_and_opcode & 0xFFFF, unread[8:size]))
        unread = unread[size:]
    return messages, unread


def wire_string(text):
    data = text.encode() + b"\0"
    return struct.pack("=I", len(data)) + data + b"\0" * (-len(data) % 4)


def read_string(body):
    """The string at the front of `body` and the bytes after it."""
    (length,) = struct.unpack_from("=I", body)
    padded = 4 + (length + 3) // 4 * 4
    return body[4:4 + length - 1].decode(), body[padded:]


class WaylandStandIn:
    def __init__(self, path, offered):
        """Listens at `path`; `offered` lists the globals as (interface, version) pairs."""
        self.path = path
        self.offered = list(offered)
        self.lock = threading.Lock()
        self.idle = False
        # (connection, object id) of each notification, and (request, timeout) of each.
        self.notifications = []
        self.requests = []
        self.connections = []
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(path)
        self.listener.listen(4)
        threading.Thread(target=self._accept, daemon=True).start()

    def close(self):
        self.listener.close()
        with self.lock:
            for connection in self.connections:
                connection.close()
        if os.path.exists(self.path):
            os.unlink(self.path)

    def set_idle(self, idle):
        """Sends idled (or resumed) to every notification, as input stops (or comes)."""
        with self.lock:
            self.idle = idle
            for connection, object_id in self.notifications:
                self._send(connection, message(object_id, 0 if idle else 1))

    def asked(self):
        with self.lock:
            return list(self.requests)

    def _send(self, connection, data):
        try:
            connection.sendall(data)
        except OSError:
            pass

    def _accept(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            with self.lock:
                self.connections.append(connection)
            threading.Thread(target=self._talk, args=(connection,), daemon=True).start()

    def _talk(self, connection):
        objects = {1: "wl_display"}
        unread = b""
        while True:
            try:
                data = connection.recv(4096)
            except OSError:
                return
            if not data:
                return
            messages, unread = split_messages(unread + data)
            for object_id, opcode, body in messages:
                with self.lock:
                    self._request(connection, objects, object_id, opcode, body)

    def _request(self, connection, objects, object_id, opcode, body):
        interface = objects.get(object_id)
        if interface == "wl_display" and opcode == 1:
            (registry,) = struct.unpack("=I", body)
            objects[registry] = "wl_registry"
            for name, (offered, version) in enumerate(self.offered, 1):
                self._send(connection, message(registry, 0, struct.pack("=I", name) +
                                               wire_string(offered) + struct.pack("=I", version)))
        elif interface == "wl_display" and opcode == 0:
            (callback,) = struct.unpack("=I", body)
            self._send(connection, message(callback, 0, struct.pack("=I", 0)) +
                       message(1, 1, struct.pack("=I", callback)))
        elif interface == "wl_registry" and opcode == 0:
            (name,) = struct.unpack_from("=I", body)
            bound, rest = read_string(body[4:])
            _, new_id = struct.unpack("=II", rest)
            objects[new_id] = bound
            if bound == "wl_seat":
                # Capabilities: pointer and keyboard.
                self._send(connection, message(new_id, 0, struct.pack("=I", 3)))
        elif (interface, opcode) in NOTIFICATION_REQUESTS:
            request, order = NOTIFICATION_REQUESTS[(interface, opcode)]
            new_id, first, second = struct.unpack("=III", body)
            timeout = first if order == "timeout-seat" else second
            objects[new_id] = "notification"
            self.requests.append((request, timeout))
            self.notifications.append((connection, new_id))
            if self.idle:
                self._send(connection, message(new_id, 0))
