"""Grabs of the keyboard and the pointer on an X display, asked for over the X11 protocol itself:
a program that holds the keyboard as a shell does while its menu is open, and a check of whether
another program holds both, as a popup must to see clicks outside it."""

import socket
import struct

GRAB_KEYBOARD = 31
GRAB_POINTER = 26
GRAB_SUCCESS = 0
ALREADY_GRABBED = 1
# ButtonPress, ButtonRelease and PointerMotion, the events a popup asks for.
POINTER_EVENTS = 0x0004 | 0x0008 | 0x0040


class XConnection:
    """A connection of its own to `display` (":N", the server's Unix socket), without
    authorisation, as the session's Xvfb takes them. Closing it ends every grab it holds."""

    def __init__(self, display):
        number = display.lstrip(":").split(".")[0]
        self._socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self._socket.settimeout(10)
        self._socket.connect("/tmp/.X11-unix/X" + number)
        # Little-endian, protocol 11.0, no authorisation.
        self._socket.sendall(struct.pack("<BxHHHHxx", 0x6C, 11, 0, 0, 0))
        head = self._read(8)
        if head[0] != 1:
            raise AssertionError("the X server refused the connection to " + display)
        setup = self._read(struct.unpack_from("<H", head, 6)[0] * 4)
        vendor_length = struct.unpack_from("<H", setup, 16)[0]
        formats = setup[21]
        # The first screen's root window follows the vendor string and the pixmap formats.
        self.root = struct.unpack_from("<I", setup, 32 + (vendor_length + 3) // 4 * 4 +
                                       8 * formats)[0]

    def _read(self, count):
        data = b""
        while len(data) < count:
            chunk = self._socket.recv(count - len(data))
            if not chunk:
                raise AssertionError("the X server closed the connection")
            data += chunk
        return data

    def _grab_status(self, request):
        self._socket.sendall(request)
        # The server sends no events to a client that selected none: the next 32 bytes are the
        # reply (1) or an error (0).
        reply = self._read(32)
        if reply[0] != 1:
            raise AssertionError("the X server answered a grab with error %d" % reply[1])
        return reply[1]

    def grab_keyboard(self):
        """The status of an asynchronous keyboard grab on the root window."""
        return self._grab_status(struct.pack("<BBHIIBBxx", GRAB_KEYBOARD, 0, 4, self.root, 0,
                                             1, 1))

    def grab_pointer(self):
        """The status of an asynchronous pointer grab on the root window."""
        return self._grab_status(struct.pack("<BBHIHBBIII", GRAB_POINTER, 0, 6, self.root,
                                             POINTER_EVENTS, 1, 1, 0, 0, 0))

    def close(self):
        self._socket.close()


class KeyboardHeld:
    """While in its `with` block, another program holds the keyboard grab of `display`."""

    def __init__(self, display):
        self._display = display

    def __enter__(self):
        self._connection = XConnection(self._display)
        status = self._connection.grab_keyboard()
        if status != GRAB_SUCCESS:
            self._connection.close()
            raise AssertionError("could not take the keyboard grab: status %d" % status)
        return self

    def __exit__(self, *_):
        self._connection.close()


def both_held_elsewhere(display):
    """True when some other program holds both the keyboard and the pointer grab of `display`.
    A grab this asks for and gets is let go of at once."""
    connection = XConnection(display)
    try:
        return (connection.grab_keyboard() == ALREADY_GRABBED and
                connection.grab_pointer() == ALREADY_GRABBED)
    finally:
        connection.close()
