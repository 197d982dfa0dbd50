"""Where the page is written: the user's cache folder, as the XDG base directories define it."""

import os
import tempfile

PAGE_NAME = "dashboard.html"


def cache_folder(environ=None):
    """$XDG_CACHE_HOME/tidepool when that is an absolute path, else ~/.cache/tidepool."""
    environ = os.environ if environ is None else environ
    base = environ.get("XDG_CACHE_HOME", "")
    if not os.path.isabs(base):
        home = environ.get("HOME") or os.path.expanduser("~")
        base = os.path.join(home, ".cache")
    return os.path.join(base, "tidepool")


def write_page(folder, html_text):
    """Writes the page whole under `folder` and returns its path.

    The text goes to a temporary file in the same folder that then replaces the page, so that
    a browser never sees half a page.
    """
    os.makedirs(folder, mode=0o700, exist_ok=True)
    target = os.path.join(folder, PAGE_NAME)
    handle, temporary = tempfile.mkstemp(prefix=".dashboard-", suffix=".html", dir=folder)
    try:
        with os.fdopen(handle, "w", encoding="utf-8") as out:
            out.write(html_text)
        os.chmod(temporary, 0o600)
        os.replace(temporary, target)
    except BaseException:
        os.unlink(temporary)
        raise
    return target
