"""A FUSE mount whose server never answers, as a stopped network or sync mount, for the tests of
other machines' folders: every lookup, stat() or open() below it blocks until release()."""
import ctypes
import os


class StuckMount:
    """Mounted at `where` (made here) from this process, through /dev/fuse; mounting needs the
    right to mount, and fails the test, named, without it."""

    MNT_DETACH = 2

    def __init__(self, where):
        self.libc = ctypes.CDLL(None, use_errno=True)
        self.where = where
        os.makedirs(where)
        self.device = os.open("/dev/fuse", os.O_RDWR)
        options = "fd=%d,rootmode=40000,user_id=%d,group_id=%d" % (
            self.device, os.getuid(), os.getgid())
        if self.libc.mount(b"tidepool-stuck", where.encode(), b"fuse", 0,
                           options.encode()) != 0:
            error = ctypes.get_errno()
            os.close(self.device)
            raise OSError(error, "mounting a FUSE stand-in at %s: %s" % (where,
                                                                        os.strerror(error)))
        self.released = False

    def release(self):
        """The folder as it was before the mount, as when the mount answers again: detached
        first, so that a lookup made from here on finds the plain folder, then the connection
        closed, which ends every request still waiting on it with an error."""
        if self.released:
            return
        self.released = True
        self.libc.umount2(self.where.encode(), self.MNT_DETACH)
        os.close(self.device)
