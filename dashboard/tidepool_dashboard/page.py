"""The dashboard as one self-contained HTML document: the history page and the notice pages."""

import datetime
import os
from html import escape

from . import charts

STYLE = """
:root { color-scheme: light dark; --bg: #f6f6f8; --fg: #1d1d1f; --muted: #66666c;
  --card: #ffffff; --line: #d9d9de; --accent: #2f7de1; --track: #e4e4e9; --warn: #b3261e; }
@media (prefers-color-scheme: dark) {
  :root { --bg: #18181a; --fg: #f2f2f4; --muted: #a4a4aa; --card: #242427; --line: #3a3a3f;
    --accent: #5aa0f5; --track: #3a3a3f; --warn: #f2766b; }
}
* { box-sizing: border-box; }
body { margin: 0; background: var(--bg); color: var(--fg);
  font: 15px/1.45 system-ui, -apple-system, "Segoe UI", sans-serif; }
main { max-width: 1160px; margin: 0 auto; padding: 24px 20px 40px; }
h1 { font-size: 24px; margin: 0 0 4px; }
h2 { font-size: 17px; margin: 0 0 12px; }
.muted { color: var(--muted); }
.warn { color: var(--warn); font-weight: 600; }
section { background: var(--card); border: 1px solid var(--line); border-radius: 10px;
  padding: 16px 18px; margin-top: 18px; }
.gauges { display: flex; gap: 18px; flex-wrap: wrap; }
.gauge { flex: 1 1 260px; }
.gauge .value { font-size: 40px; font-weight: 600; font-variant-numeric: tabular-nums; }
.meter { height: 10px; border-radius: 5px; background: var(--track); overflow: hidden; }
.meter span { display: block; height: 100%; background: var(--accent); }
.chart { width: 100%; height: auto; display: block; }
.chart .grid { stroke: var(--line); stroke-width: 1; }
.chart .baseline { stroke: var(--muted); stroke-width: 1; }
.chart text { fill: var(--muted); font-size: 12px; }
.chart .note { fill: var(--fg); font-size: 11px; }
.share .track { fill: var(--track); }
.share .fill { fill: var(--accent); }
.legend { display: flex; flex-wrap: wrap; gap: 6px 16px; margin: 4px 0 10px; font-size: 13px; }
.swatch { display: inline-block; width: 11px; height: 11px; border-radius: 2px;
  margin-right: 6px; vertical-align: -1px; }
table { width: 100%; border-collapse: collapse; font-variant-numeric: tabular-nums; }
th, td { text-align: left; padding: 6px 8px; border-bottom: 1px solid var(--line); }
th { color: var(--muted); font-weight: 500; font-size: 13px; }
td.number, th.number { text-align: right; }
td.name { word-break: break-all; }
td.when { white-space: nowrap; }
.notice { font-size: 17px; }
code { font-family: ui-monospace, "DejaVu Sans Mono", monospace; font-size: 14px; }
footer { margin-top: 20px; font-size: 13px; }
"""

# Nothing outside the page itself may be loaded: no scripts, fonts or remote images.
CONTENT_POLICY = "default-src 'none'; style-src 'unsafe-inline'; img-src data:"


def document(title, body):
    return (
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        f"<meta http-equiv=\"Content-Security-Policy\" content=\"{CONTENT_POLICY}\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<meta name=\"color-scheme\" content=\"light dark\">\n"
        f"<title>{escape(title)}</title>\n<style>{STYLE}</style>\n</head>\n<body>\n<main>\n"
        f"{body}\n</main>\n</body>\n</html>\n"
    )


def local_time(text, pattern="%Y-%m-%d %H:%M"):
    """An RFC 3339 time stamp of the history or its snapshot (which writes UTC) in the local
    time zone, in `pattern`."""
    try:
        return datetime.datetime.fromisoformat(text).astimezone().strftime(pattern)
    except (TypeError, ValueError):
        return str(text)


def reset_line(snapshot, resets_key, projected_key):
    """When the window resets and, at the pace so far, when it runs out before that; nothing
    for a window without a reset instant (the local estimate has none)."""
    resets = snapshot.get(resets_key)
    if not isinstance(resets, str):
        return ""
    line = (f'<div class="muted" id="{resets_key}">resets '
            f'{escape(local_time(resets, "%a %d %b %H:%M"))}')
    projected = snapshot.get(projected_key)
    if isinstance(projected, str):
        line += (f' · <span class="warn" id="{projected_key}">runs out '
                 f'{escape(local_time(projected, "%a %d %b %H:%M"))}</span>')
    return line + "</div>"


def grouped(number):
    return f"{number:,}"


def project_label(name):
    return name if name else "(top level)"


def current_section(history):
    current = history.get("current", {})
    snapshot = history.get("snapshot", {})
    api = current.get("source") == "API"
    source = ("the percentages the service reported, from the rate-limit cache" if api
              else "tokens divided by the fixed token budget of each window")
    gauges = []
    for label, percent_key, window_key, text_key, window_name in (
            ("5-hour window", "percent5h", "w5h", "tokens5hText", "5h"),
            ("7-day window", "percent7d", "w7d", "tokens7dText", "7d")):
        percent = int(current.get(percent_key, 0))
        window = snapshot.get(window_key, {})
        gauges.append(
            f'<div class="gauge"><div class="muted">{label}</div>'
            f'<div class="value">{percent}%</div>'
            f'<div class="meter"><span style="width:{max(0, min(100, percent))}%"></span></div>'
            f'<div class="muted">{escape(current.get(text_key, "0"))} tokens · '
            f'{grouped(int(window.get("messages", 0)))} messages</div>'
            f'{reset_line(snapshot, "resets" + window_name, "projected" + window_name)}</div>')
    return (
        '<section id="current"><h2>Now</h2>'
        f'<div class="gauges">{"".join(gauges)}</div>'
        f'<p class="muted" id="source">Source: <strong>{"API" if api else "local estimate"}</strong>'
        f' ({escape(source)}) · as of {escape(local_time(snapshot.get("updatedAt", ""), "%H:%M:%S"))}'
        "</p></section>"
    )


def model_order(buckets):
    """Model names by their total tokens over `buckets`, largest first."""
    totals = {}
    for bucket in buckets:
        for row in bucket.get("byModel", []):
            totals[row["name"]] = totals.get(row["name"], 0) + int(row["tokens"])
    return sorted(totals, key=lambda name: (-totals[name], name))


def stack_parts(bucket, colors):
    parts = {}
    for row in bucket.get("byModel", []):
        name = charts.chart_name(row["name"], colors)
        parts[name] = parts.get(name, 0) + int(row["tokens"])
    return [(name, parts[name]) for name in colors if name in parts]


def hover_text(heading, bucket, extra=""):
    lines = [f"{heading}: {bucket.get('tokensText', '0')} tokens{extra}, "
             f"{grouped(int(bucket.get('messages', 0)))} messages"]
    lines += [f"{row['name']}: {row['tokensText']}" for row in bucket.get("byModel", [])]
    return "\n".join(lines)


def daily_section(days, colors):
    columns = [charts.Column(local_time(day["start"], "%m-%d"), hover_text(day["date"], day),
                             stack_parts(day, colors)) for day in days]
    total = sum(int(day.get("tokens", 0)) for day in days)
    messages = sum(int(day.get("messages", 0)) for day in days)
    title = f"Tokens per day, last {len(days)} days"
    return (
        f'<section id="daily"><h2>{title}</h2>'
        f'<p class="muted">{grouped(total)} tokens in {grouped(messages)} messages, '
        "stacked by model.</p>"
        f"{charts.legend(colors)}{charts.stacked_columns(columns, colors, title)}</section>"
    )


def windows_section(windows, colors):
    columns = []
    for window in windows:
        percent = int(window.get("percentOfBudget", 0))
        span = (f"{local_time(window['start'])} to {local_time(window['end'], '%H:%M')}")
        columns.append(charts.Column(
            local_time(window["start"], "%a %H:%M"),
            hover_text(span, window, f" ({percent}% of the 5-hour budget)"),
            stack_parts(window, colors), f"{percent}%" if percent > 0 else ""))
    title = "5-hour windows, last 7 days"
    return (
        f'<section id="windows"><h2>{title}</h2>'
        '<p class="muted">Each column is 5 hours, back from the time of the scan; the label is '
        "its start, the figure above it its share of the 5-hour budget.</p>"
        f"{charts.stacked_columns(columns, colors, title, height=280)}</section>"
    )


def projects_section(projects):
    if not projects:
        return ('<section id="projects"><h2>Project folders</h2>'
                '<p class="muted">No project folder has messages in this period.</p></section>')
    largest = max(1, max(int(project["tokens"]) for project in projects))
    rows = []
    for project in projects:
        rows.append(
            f'<tr><td class="name">{escape(project_label(project["name"]))}</td>'
            f'<td class="number">{grouped(int(project["sessions"]))}</td>'
            f'<td class="number">{grouped(int(project["messages"]))}</td>'
            f'<td class="number" title="{grouped(int(project["tokens"]))}">'
            f'{escape(project["tokensText"])}</td>'
            f'<td>{charts.proportion_bar(int(project["tokens"]) / largest)}</td></tr>')
    return (
        '<section id="projects"><h2>Project folders</h2><table><thead><tr><th>Folder</th>'
        '<th class="number">Sessions</th><th class="number">Messages</th>'
        '<th class="number">Tokens</th><th></th></tr></thead>'
        f'<tbody>{"".join(rows)}</tbody></table></section>'
    )


def machines_section(machines):
    """Each machine's share of the period; shown only when more than one machine counts."""
    if len(machines) < 2:
        return ""
    largest = max(1, max(int(machine["tokens"]) for machine in machines))
    rows = []
    for machine in machines:
        rows.append(
            f'<tr><td class="name" title="{escape(machine["folder"])}">'
            f'{escape(machine["name"])}</td>'
            f'<td class="number">{grouped(int(machine["messages"]))}</td>'
            f'<td class="number" title="{grouped(int(machine["tokens"]))}">'
            f'{escape(machine["tokensText"])}</td>'
            f'<td>{charts.proportion_bar(int(machine["tokens"]) / largest)}</td></tr>')
    return (
        '<section id="machines"><h2>Machines</h2><table><thead><tr><th>Machine</th>'
        '<th class="number">Messages</th><th class="number">Tokens</th><th></th></tr></thead>'
        f'<tbody>{"".join(rows)}</tbody></table></section>'
    )


def short_id(name):
    """A session file's name, cut to its first eight characters when it is long (a UUID)."""
    return name if len(name) <= 12 else name[:8] + "…"


def sessions_section(sessions, count):
    if not sessions:
        return ('<section id="sessions"><h2>Largest sessions</h2>'
                '<p class="muted">No session has messages in this period.</p></section>')
    rows = []
    for session in sessions:
        name = os.path.basename(session["file"])
        if name.endswith(".jsonl"):
            name = name[: -len(".jsonl")]
        models = ", ".join(row["name"] for row in session.get("byModel", [])[:2])
        rows.append(
            f'<tr><td class="name" title="{escape(session["file"])}">{escape(short_id(name))}</td>'
            f'<td class="name">{escape(project_label(session["project"]))}</td>'
            f'<td class="when">{escape(local_time(session["first"]))} –<br>'
            f'{escape(local_time(session["last"]))}</td>'
            f'<td>{escape(models)}</td>'
            f'<td class="number">{grouped(int(session["messages"]))}</td>'
            f'<td class="number" title="{grouped(int(session["tokens"]))}">'
            f'{escape(session["tokensText"])}</td></tr>')
    return (
        f'<section id="sessions"><h2>Largest sessions</h2>'
        f'<p class="muted">The {len(sessions)} largest of {grouped(count)} sessions.</p>'
        '<table><thead><tr><th>Session</th><th>Folder</th><th>Messages between</th>'
        '<th>Models</th><th class="number">Messages</th><th class="number">Tokens</th></tr>'
        f'</thead><tbody>{"".join(rows)}</tbody></table></section>'
    )


def header(history):
    scanned = local_time(history.get("scannedAt", ""), "%Y-%m-%d %H:%M:%S")
    size = int(history.get("bytes", 0))
    size_text = f"{size / 1e9:.2f} GB" if size >= 1e9 else f"{size / 1e6:.1f} MB"
    return (
        "<header><h1>Tidepool usage</h1>"
        f'<div class="muted" id="scanned">Scanned {escape(scanned)} · '
        f'{grouped(int(history.get("files", 0)))} transcript files, {size_text}</div>'
        "</header>"
    )


FOOTER = ('<footer class="muted">Made by reefcount from <code>tidepool-snapshot --history</code>'
          " on this computer; the page loads nothing from the network.</footer>")


def has_messages(history):
    buckets = history.get("daily", []) + history.get("windows5h", [])
    return any(int(bucket.get("messages", 0)) for bucket in buckets)


def shown_days(history):
    return history.get("daily", [])[: int(history.get("days", len(history.get("daily", []))))]


def history_sections(history, colors):
    """The sections of one history: now, the days, the windows, machines, folders, sessions."""
    days = shown_days(history)
    windows = history.get("windows5h", [])
    return "".join([
        current_section(history), daily_section(days, colors),
        windows_section(windows, colors), machines_section(history.get("machines", [])),
        projects_section(history.get("projects", [])),
        sessions_section(history.get("sessions", []), int(history.get("sessionCount", 0)))])


def accounts_section(accounts, shown):
    """A row per account: its name (the shown one marked), both percents, source and folder."""
    rows = []
    for account in accounts:
        current = account["history"].get("current", {})
        name = account["name"]
        mark = " ●" if name == shown else ""
        rows.append(
            f'<tr><td class="name"><a href="#account-{escape(name)}">{escape(name)}</a>{mark}</td>'
            f'<td class="number">{int(current.get("percent5h", 0))}%</td>'
            f'<td class="number">{int(current.get("percent7d", 0))}%</td>'
            f'<td>{"API" if current.get("source") == "API" else "local estimate"}</td>'
            f'<td class="muted">{escape(account["folder"])}</td></tr>')
    return (
        '<section id="accounts"><h2>Accounts</h2><table><thead><tr><th>Account</th>'
        '<th class="number">5 hours</th><th class="number">7 days</th><th>Source</th>'
        f'<th>Folder</th></tr></thead><tbody>{"".join(rows)}</tbody></table></section>'
    )


def accounts_page(history):
    """The table of accounts, then a section per account with its own tables and charts; the
    sections' ids carry the account's name, so that each stays unique on the page."""
    accounts = history["accounts"]
    buckets = []
    for account in accounts:
        buckets += shown_days(account["history"]) + account["history"].get("windows5h", [])
    colors = charts.model_colors(model_order(buckets))
    scanned = {"scannedAt": history.get("scannedAt", ""),
               "files": sum(int(a["history"].get("files", 0)) for a in accounts),
               "bytes": sum(int(a["history"].get("bytes", 0)) for a in accounts)}
    parts = [header(scanned), accounts_section(accounts, history.get("account"))]
    for account in accounts:
        name = escape(account["name"])
        inner = (history_sections(account["history"], colors) if has_messages(account["history"])
                 else '<p class="notice">No usage in this account\'s transcripts yet.</p>')
        inner = inner.replace(' id="', f' id="{name}-')
        parts.append(f'<section class="account" id="account-{name}"><h2>{name}</h2>{inner}'
                     "</section>")
    parts.append(FOOTER)
    return document("Tidepool usage", "".join(parts))


def history_page(history, projects="~/.claude/projects"):
    """The dashboard for a history, or the no-data page, naming the `projects` folder, when it
    holds no message. A history of several accounts gives a section per account."""
    if len(history.get("accounts", [])) > 1:
        return accounts_page(history)
    if not has_messages(history):
        return no_data_page(history, projects)
    days = shown_days(history)
    windows = history.get("windows5h", [])
    colors = charts.model_colors(model_order(days + windows))
    body = "".join([header(history), history_sections(history, colors), FOOTER])
    return document("Tidepool usage", body)


def no_data_page(history, projects):
    days = int(history.get("days", 30))
    body = (
        header(history)
        + '<section id="no-data"><h2>No usage yet</h2><p class="notice">No transcripts with '
        f"assistant messages were found in the last {days} days under "
        f"<code>{escape(projects)}</code>.</p><p class=\"muted\">Claude Code writes them there "
        "as you use it; run the dashboard again after a session.</p></section>"
        + current_section(history) + FOOTER)
    return document("Tidepool usage: no data", body)


def missing_tool_page(searched):
    places = "".join(f"<li><code>{escape(place)}</code></li>" for place in searched)
    body = (
        "<header><h1>Tidepool usage</h1></header>"
        '<section id="missing-tool"><h2>tidepool-snapshot is not installed</h2>'
        '<p class="notice">The dashboard reads its figures from <code>tidepool-snapshot</code>, '
        "which is built with Tidepool, and could not find it. Looked in:</p>"
        f"<ul>{places}</ul>"
        "<p>Install it by running <code>bash scripts/run.sh</code> in the Tidepool source "
        "folder (it builds Tidepool and copies <code>tidepool-snapshot</code> to "
        "<code>~/.local/bin</code>), or set <code>TIDEPOOL_SNAPSHOT</code> to its path.</p>"
        "</section>" + FOOTER)
    return document("Tidepool usage: tidepool-snapshot missing", body)


def tool_error_page(message):
    body = (
        "<header><h1>Tidepool usage</h1></header>"
        '<section id="tool-error"><h2>tidepool-snapshot failed</h2>'
        f'<p class="notice">{escape(message)}</p>'
        "<p>Rebuild and reinstall Tidepool with <code>bash scripts/run.sh</code>.</p>"
        "</section>" + FOOTER)
    return document("Tidepool usage: error", body)
