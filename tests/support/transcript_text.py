"""Transcript lines, their time stamps and fixture files for the Python tests."""

import datetime
import json
import os


def stamp(moment):
    """`moment` as Claude Code writes its time stamps: RFC 3339 in UTC with milliseconds."""
    return moment.astimezone(datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%S.%f")[:-3] + "Z"


def assistant_line(moment, model, input_tokens):
    """One assistant message at `moment` that counts `input_tokens` for `model`, without its
    line feed."""
    return json.dumps({"type": "assistant", "timestamp": stamp(moment),
                       "message": {"model": model, "usage": {"input_tokens": input_tokens}}})


def write_file(path, text):
    """`text` as the whole of the file at `path`, its folders made as needed."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as out:
        out.write(text)
