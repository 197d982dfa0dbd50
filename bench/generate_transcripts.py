#!/usr/bin/env python3
"""Writes a synthetic tree of Claude Code transcripts for the scanner benchmark.

The tree is <out>/.claude/projects/<project-folder>/<session-uuid>.jsonl, so that
HOME=<out> points tidepool-snapshot at it. Bytes are dominated by user lines that carry
large tool results (JSON escapes, ANSI colour codes, non-ASCII text, code); assistant lines
carry message.model and message.usage; a few summary and system lines are mixed in.
Sessions end at random instants over the last --days days, and each file's modification
time is its last line's timestamp. The output depends only on --seed, --size-gb,
--recent-share, --five-hour-share, --write-share, --days, --payloads, --median-mb,
--result-scale and --now.
"""

import argparse
import datetime
import json
import math
import os
import random
import sys
import time

MODELS = [
    ("claude-opus-4-6", 0.45),
    ("claude-sonnet-4-6", 0.35),
    ("claude-haiku-4-5-20251001", 0.15),
    ("<synthetic>", 0.05),
]
VERSIONS = ["2.0.76", "2.1.3", "2.1.9"]
BRANCHES = ["main", "feature/tide-tables", "fix/reef-crash", "dev"]
PROJECT_NAMES = [
    "tidewater-api", "reef-ui", "kelp", "salt-marsh", "crab-shell", "estuary",
    "brine-tools", "lagoon-docs", "coral-sync", "driftwood", "sandbar", "shoal-infra",
]
TOOLS = ["Bash", "Read", "Grep", "Edit", "Write"]

CODE_SNIPPETS = [
    'def parse(line: str) -> dict:\n    """Parse one "record" line."""\n'
    '    if not line.strip():\n        return {}\n    return json.loads(line)\n',
    '#include <string>\n\nstd::string quote(const std::string& s) {\n'
    '    std::string out = "\\"";\n    for (char c : s) {\n'
    '        if (c == \'"\' || c == \'\\\\\') out += \'\\\\\';\n'
    '        out += c;\n    }\n    return out + "\\"";\n}\n',
    'const re = /^(?:\\d{4})-(\\d{2})-(\\d{2})T/;\nexport function stamp(s) {\n'
    '\treturn re.test(s) ? new Date(s) : null;\n}\n',
    'SELECT name, SUM(tokens) AS total\n  FROM usage\n WHERE ts >= now() - interval \'7 days\'\n'
    ' GROUP BY name\n ORDER BY total DESC;\n',
    'fn main() {\n    let path = r"C:\\Users\\dev\\notes.txt";\n'
    '    println!("{:?} → {}", path, "ok ✅");\n}\n',
    '    for key, value in sorted(table.items()):\n'
    '        print(f"{key:<20} {value:>12,}")  # café: déjà vu\n',
]
PROSE = [
    "Café déjà vu: the naïve façade of the façade's coöperative.",
    "Größenänderung übernommen; Straße und Maßstab geprüft.",
    "日本語のテキストも正しく表示されます。潮だまりのカニ。",
    "Привет, мир! Проверка кодировки прошла успешно.",
    "Ελληνικά: καλημέρα κόσμε — όλα καλά.",
    "Emoji in output: 🦀 🌊 ✅ ⚠️ — widths vary.",
    "Tabs\tand \"quotes\" and back\\slashes in one line.",
]
LOG_LINES = [
    "\x1b[32m✓\x1b[0m test_parse_empty_line (0.02s)",
    "\x1b[31m✗\x1b[0m test_parse_nested: expected 3, got 4",
    "[INFO] 2025-11-02 10:14:33,120 worker-3 fetched 1532 rows in 0.8s",
    "warning: unused variable 'count' [-Wunused-variable]",
    "    at Object.<anonymous> (/home/dev/src/reef-ui/src/index.js:42:17)",
    "drwxr-xr-x  5 dev dev  4096 Nov  2 10:14 src",
    "-rw-r--r--  1 dev dev 18234 Nov  2 10:13 README.md",
]


def write_json_string(text, ascii_only):
    return json.dumps(text, ensure_ascii=ascii_only)


class PayloadPool:
    """Prebuilt, already escaped tool-result texts, reused across lines for speed."""

    def __init__(self, rng, count, scale):
        self.items = []
        for _ in range(count):
            size = max(100, int(self._pick_size(rng) * scale))
            raw = self._text(rng, size)
            # Claude Code writes non-ASCII as raw UTF-8; some results carry \u escapes anyway.
            ascii_only = rng.random() < 0.1
            escaped = write_json_string(raw, ascii_only)
            # A quarter of the text serves as the content of a Write tool call.
            quarter = write_json_string(raw[: size // 4], ascii_only)
            self.items.append((raw.count("\n") + 1, escaped, quarter, len(escaped.encode("utf-8"))))

    @staticmethod
    def _pick_size(rng):
        roll = rng.random()
        if roll < 0.30:
            return rng.randint(500, 8_000)
        if roll < 0.85:
            return rng.randint(8_000, 80_000)
        if roll < 0.97:
            return rng.randint(80_000, 250_000)
        return rng.randint(250_000, 600_000)

    @staticmethod
    def _text(rng, size):
        parts = []
        length = 0
        number = 1
        style = rng.randrange(3)
        while length < size:
            if style == 0:
                block = rng.choice(CODE_SNIPPETS)
                lines = [f"{number + i:>6}→{text}" for i, text in enumerate(block.split("\n"))]
                number += len(lines)
                piece = "\n".join(lines) + "\n"
            elif style == 1:
                piece = "\n".join(rng.choice(LOG_LINES) for _ in range(8)) + "\n"
            else:
                piece = " ".join(rng.choice(PROSE) for _ in range(4)) + "\n" + rng.choice(CODE_SNIPPETS)
            parts.append(piece)
            length += len(piece)
        return "".join(parts)[:size]


class Ids:
    def __init__(self, rng):
        self.rng = rng

    def uuid(self):
        bits = self.rng.getrandbits(128)
        h = f"{bits:032x}"
        return f"{h[:8]}-{h[8:12]}-4{h[13:16]}-a{h[17:20]}-{h[20:]}"

    def token(self, prefix):
        return prefix + f"{self.rng.getrandbits(120):030x}"[:24]


def rfc3339(millis):
    stamp = datetime.datetime.fromtimestamp(millis // 1000, datetime.timezone.utc)
    return stamp.strftime("%Y-%m-%dT%H:%M:%S.") + f"{millis % 1000:03d}Z"


class SessionWriter:
    """Plans one session's lines, then writes them with timestamps ending at `end`."""

    def __init__(self, rng, ids, pool, cwd, version, branch, write_share):
        self.rng = rng
        self.write_share = write_share
        self.ids = ids
        self.pool = pool
        self.session = ids.uuid()
        self.head = (
            f'"isSidechain":false,"userType":"external","cwd":{json.dumps(cwd)},'
            f'"sessionId":"{self.session}","version":"{version}","gitBranch":"{branch}"'
        )

    def plan(self, target_bytes):
        """A list of (kind, payload index or None, seconds since the previous line)."""
        rng = self.rng
        steps = []
        size = 0
        if rng.random() < 0.3:
            steps.append(("summary", None, 0.0))
        while size < target_bytes:
            steps.append(("prompt", None, rng.uniform(20, 600)))
            size += 900
            for _ in range(rng.randint(1, 12)):
                if size >= target_bytes:
                    break
                steps.append(("assistant", None, rng.uniform(2, 40)))
                size += 1400
                if rng.random() < self.write_share:
                    index = rng.randrange(len(self.pool.items))
                    steps.append(("assistant_write", index, rng.uniform(5, 60)))
                    size += self.pool.items[index][3] // 4 + 1500
                index = rng.randrange(len(self.pool.items))
                steps.append(("tool_result", index, rng.uniform(0.5, 30)))
                size += 2 * self.pool.items[index][3] + 900
                if rng.random() < 0.01:
                    steps.append(("system", None, rng.uniform(1, 5)))
        return steps

    def write(self, path, steps, end, chunk_bytes=8 << 20):
        total_gap = sum(gap for _, _, gap in steps)
        now = end - total_gap
        parent = None
        buffer = []
        buffered = 0
        with open(path, "w", encoding="utf-8", newline="\n") as out:
            for kind, index, gap in steps:
                now += gap
                line, parent = self._line(kind, index, now, parent)
                buffer.append(line)
                buffered += len(line)
                if buffered >= chunk_bytes:
                    out.write("".join(buffer))
                    buffer.clear()
                    buffered = 0
            out.write("".join(buffer))
        # Exactly the last line's timestamp, which has millisecond resolution.
        last = int(now * 1000) * 1_000_000
        os.utime(path, ns=(last, last))

    def _usage(self):
        rng = self.rng
        creation = rng.choice([0, 0, rng.randint(100, 30_000)])
        return (
            f'{{"input_tokens":{rng.randint(1, 40)},"cache_creation_input_tokens":{creation},'
            f'"cache_read_input_tokens":{rng.randint(10_000, 180_000)},'
            f'"cache_creation":{{"ephemeral_5m_input_tokens":{creation},"ephemeral_1h_input_tokens":0}},'
            f'"output_tokens":{rng.randint(1, 2_000)},"service_tier":"standard"}}'
        )

    def _line(self, kind, index, when, parent):
        ids = self.ids
        rng = self.rng
        uuid = ids.uuid()
        stamp = rfc3339(int(when * 1000))
        parent_json = "null" if parent is None else f'"{parent}"'
        if kind == "summary":
            text = json.dumps(rng.choice(PROSE), ensure_ascii=False)
            return f'{{"type":"summary","summary":{text},"leafUuid":"{ids.uuid()}"}}\n', parent
        if kind == "prompt":
            text = json.dumps(rng.choice(PROSE) + "\nPlease look at the failing test.", ensure_ascii=False)
            return (
                f'{{"parentUuid":{parent_json},{self.head},"type":"user",'
                f'"message":{{"role":"user","content":{text}}},'
                f'"uuid":"{uuid}","timestamp":"{stamp}","thinkingMetadata":{{"level":"none"}}}}\n'
            ), uuid
        if kind == "system":
            return (
                f'{{"parentUuid":{parent_json},"logicalParentUuid":{parent_json},{self.head},'
                f'"type":"system","subtype":"compact_boundary","content":"Conversation compacted",'
                f'"isMeta":false,"timestamp":"{stamp}","uuid":"{uuid}","level":"info",'
                f'"compactMetadata":{{"trigger":"auto","preTokens":{rng.randint(120_000, 170_000)}}}}}\n'
            ), uuid
        if kind in ("assistant", "assistant_write"):
            model = rng.choices([m for m, _ in MODELS], [w for _, w in MODELS])[0]
            tool_id = ids.token("toolu_01")
            if kind == "assistant_write":
                content = self.pool.items[index][2]
                block = (
                    f'{{"type":"tool_use","id":"{tool_id}","name":"Write",'
                    f'"input":{{"file_path":"/home/dev/src/notes.md","content":{content}}}}}'
                )
            else:
                tool = rng.choice(TOOLS)
                block = (
                    f'{{"type":"text","text":{json.dumps(rng.choice(PROSE), ensure_ascii=False)}}},'
                    f'{{"type":"tool_use","id":"{tool_id}","name":"{tool}",'
                    f'"input":{{"command":"ctest --test-dir build -R \\"Scan.*\\" -j 4",'
                    f'"description":"Run the scanner tests"}}}}'
                )
            # Claude Code writes an assistant line's message before its type.
            return (
                f'{{"parentUuid":{parent_json},{self.head},'
                f'"message":{{"id":"{ids.token("msg_01")}","type":"message","role":"assistant",'
                f'"model":"{model}","content":[{block}],"stop_reason":null,"stop_sequence":null,'
                f'"usage":{self._usage()}}},"requestId":"{ids.token("req_011")}",'
                f'"type":"assistant","uuid":"{uuid}","timestamp":"{stamp}"}}\n'
            ), uuid
        lines, escaped, _, _ = self.pool.items[index]
        tool_id = ids.token("toolu_01")
        if rng.random() < 0.5:
            result = (
                f'{{"stdout":{escaped},"stderr":"","interrupted":false,"isImage":false}}'
            )
        else:
            result = (
                f'{{"type":"text","file":{{"filePath":"/home/dev/src/reef/src/main.cpp",'
                f'"content":{escaped},"numLines":{lines},"startLine":1,"totalLines":{lines}}}}}'
            )
        return (
            f'{{"parentUuid":{parent_json},{self.head},"type":"user",'
            f'"message":{{"role":"user","content":[{{"tool_use_id":"{tool_id}",'
            f'"type":"tool_result","content":{escaped},"is_error":false}}]}},'
            f'"uuid":"{uuid}","timestamp":"{stamp}","toolUseResult":{result}}}\n'
        ), uuid


def session_sizes(rng, total, median):
    """File sizes (bytes) that add up to about `total`: log-normal around `median`, at most 96 MB."""
    sizes = []
    while total > 0:
        size = int(min(96 << 20, max(20 << 10, rng.lognormvariate(math.log(median), 1.2))))
        size = min(size, max(total, 20 << 10))
        sizes.append(size)
        total -= size
    return sizes


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("out", help="folder to write .claude/projects into (the benchmark's HOME)")
    parser.add_argument("--size-gb", type=float, default=1.5, help="total size in GB (10^9 bytes)")
    parser.add_argument("--recent-share", type=float, default=0.8,
                        help="share of the bytes in files modified within the last 7 days")
    parser.add_argument("--five-hour-share", type=float, default=0.05,
                        help="share of the bytes in files modified within the last 3 hours")
    parser.add_argument("--days", type=int, default=90, help="how far back sessions reach")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--now", type=float, default=None,
                        help="the instant (Unix seconds) the tree is written for; default: now")
    parser.add_argument("--write-share", type=float, default=0.08,
                        help="share of assistant steps that also write a file (large assistant lines)")
    parser.add_argument("--payloads", type=int, default=400, help="prebuilt tool results to reuse")
    parser.add_argument("--median-mb", type=float, default=2.0,
                        help="median file size in MiB (sizes are log-normal)")
    parser.add_argument("--result-scale", type=float, default=1.0,
                        help="factor on the tool results' sizes (smaller: more messages per byte)")
    parser.add_argument("--projects", type=int, default=len(PROJECT_NAMES),
                        help="project folders the sessions are spread over (beyond the named ones, "
                             "numbered copies of their names)")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    ids = Ids(rng)
    now = args.now if args.now is not None else time.time()
    total = int(args.size_gb * 1e9)
    five_hour = int(total * args.five_hour_share)
    recent = int(total * args.recent_share) - five_hour
    older = total - recent - five_hour
    if min(recent, older, five_hour) < 0:
        sys.exit("the shares must be between 0 and 1 and --five-hour-share below --recent-share")

    pool = PayloadPool(rng, args.payloads, args.result_scale)
    projects = os.path.join(args.out, ".claude", "projects")
    folders = []
    for number in range(max(1, args.projects)):
        name = PROJECT_NAMES[number % len(PROJECT_NAMES)]
        if number >= len(PROJECT_NAMES):
            name = f"{name}-{number // len(PROJECT_NAMES)}"
        cwd = f"/home/dev/src/{name}"
        folder = os.path.join(projects, cwd.replace("/", "-"))
        os.makedirs(folder, exist_ok=True)
        folders.append((folder, cwd))

    hour = 3600.0
    day = 24 * hour
    groups = [
        (five_hour, lambda: now - rng.uniform(60, 3 * hour)),
        (recent, lambda: now - rng.uniform(6 * hour, 7 * day - hour)),
        (older, lambda: now - rng.uniform(7 * day + hour, args.days * day)),
    ]
    started = time.time()
    files = 0
    for budget, pick_end in groups:
        for size in session_sizes(rng, budget, int(args.median_mb * (1 << 20))):
            folder, cwd = rng.choice(folders)
            writer = SessionWriter(rng, ids, pool, cwd, rng.choice(VERSIONS), rng.choice(BRANCHES),
                                   args.write_share)
            steps = writer.plan(size)
            writer.write(os.path.join(folder, writer.session + ".jsonl"), steps, pick_end())
            files += 1
    elapsed = time.time() - started
    written = sum(
        entry.stat().st_size
        for folder, _ in folders
        for entry in os.scandir(folder)
    )
    print(f"{files} files, {written / 1e9:.2f} GB in {elapsed:.0f} s under {projects}")


if __name__ == "__main__":
    main()
