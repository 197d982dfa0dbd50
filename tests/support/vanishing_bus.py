"""A stand-in session bus that forwards to a real one and goes away at a chosen call.

Each client connecting to `path` is joined to the bus at `address` (a unix:path= address). Once
the client's authentication is done its messages are read whole; the first whose bytes hold all
of `trigger` is not forwarded, and both of that client's sockets are closed, as a bus that ends
while the call is on its way.
"""
import socket
import struct
import threading


def _message_length(header):
    """The full length of the D-Bus message whose first 16 bytes are `header`."""
    order = "<" if header[0:1] == b"l" else ">"
    body, _, fields = struct.unpack(order + "III", header[4:16])
    return 16 + (fields + 7) // 8 * 8 + body


class VanishingBus:
    def __init__(self, address, path, trigger):
        self.bus_path = address.split("unix:path=", 1)[1].split(",", 1)[0]
        self.trigger = trigger
        self.gone = threading.Event()
        self.listener = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.listener.bind(path)
        self.listener.listen(8)
        self.address = "unix:path=" + path
        threading.Thread(target=self._accept, daemon=True).start()

    def close(self):
        self.listener.close()

    def _accept(self):
        while True:
            try:
                client, _ = self.listener.accept()
            except OSError:
                return
            bus = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            bus.connect(self.bus_path)
            threading.Thread(target=self._to_client, args=(bus, client), daemon=True).start()
            threading.Thread(target=self._to_bus, args=(client, bus), daemon=True).start()

    def _to_client(self, bus, client):
        try:
            while True:
                data = bus.recv(65536)
                if not data:
                    break
                client.sendall(data)
        except OSError:
            pass
        self._end(bus, client)

    def _to_bus(self, client, bus):
        pending = b""
        authenticated = False
        try:
            while True:
                data = client.recv(65536)
                if not data:
                    break
                pending += data
                if not authenticated:
                    end = pending.find(b"BEGIN\r\n")
                    if end < 0:
                        bus.sendall(pending)
                        pending = b""
                        continue
                    bus.sendall(pending[:end + 7])
                    pending = pending[end + 7:]
                    authenticated = True
                while len(pending) >= 16 and len(pending) >= _message_length(pending[:16]):
                    length = _message_length(pending[:16])
                    message, pending = pending[:length], pending[length:]
                    if all(part in message for part in self.trigger):
                        self.gone.set()
                        self._end(bus, client)
                        return
                    bus.sendall(message)
        except OSError:
            pass
        self._end(bus, client)

    @staticmethod
    def _end(bus, client):
        for end in (bus, client):
            try:
                end.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
            end.close()
