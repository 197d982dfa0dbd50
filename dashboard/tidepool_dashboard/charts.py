"""Inline SVG charts: stacked columns with a value axis, and single proportion bars."""

import math
from html import escape

# Mid-tone colours that read on light and dark backgrounds alike.
PALETTE = ["#4e79a7", "#f28e2b", "#59a14f", "#e15759", "#76b7b2", "#edc948", "#b07aa1",
           "#ff9da7", "#9c755f"]
OTHER_COLOR = "#8c8c8c"
OTHER_NAME = "other"


def model_colors(names):
    """A colour per model name, in the given order; names beyond the palette are drawn
    together as OTHER_NAME, in grey."""
    colors = dict(zip(names, PALETTE))
    if len(names) > len(PALETTE):
        colors[OTHER_NAME] = OTHER_COLOR
    return colors


def chart_name(name, colors):
    """The name a model is drawn under: its own when it has a colour, else OTHER_NAME."""
    return name if name in colors else OTHER_NAME


def nice_step(span, steps=4):
    """A round step (1, 2, 2.5 or 5 times a power of ten) that cuts `span` into about `steps`."""
    if span <= 0:
        return 1
    raw = span / steps
    power = 10 ** math.floor(math.log10(raw))
    for factor in (1, 2, 2.5, 5, 10):
        if factor * power >= raw:
            return factor * power
    return 10 * power


def axis_label(value):
    """The label of a round axis value: 0, 750, 2.5K, 40M."""
    if value >= 1_000_000:
        return f"{value / 1_000_000:g}M"
    if value >= 1_000:
        return f"{value / 1_000:g}K"
    return f"{value:g}"


class Column:
    """One column: its axis label, its hover text and its (name, tokens) parts, bottom first."""

    def __init__(self, label, hover, parts, note=""):
        self.label = label
        self.hover = hover
        self.parts = parts
        self.note = note

    @property
    def total(self):
        return sum(tokens for _, tokens in self.parts)


def stacked_columns(columns, colors, title, width=1100, height=320):
    """An SVG chart of `columns`, each a stack of its parts in the colours of `colors`."""
    left, right, top, bottom = 64, 40, 22, 40
    plot_width = width - left - right
    plot_height = height - top - bottom
    highest = max((column.total for column in columns), default=0)
    step = nice_step(highest)
    ceiling = step * max(1, math.ceil(highest / step))
    scale = plot_height / ceiling
    out = [f'<svg class="chart" viewBox="0 0 {width} {height}" role="img" '
           f'aria-label="{escape(title)}" xmlns="http://www.w3.org/2000/svg">']
    ticks = int(round(ceiling / step))
    for tick in range(ticks + 1):
        value = tick * step
        y = top + plot_height - value * scale
        out.append(f'<line class="grid" x1="{left}" x2="{width - right}" y1="{y:.1f}" '
                   f'y2="{y:.1f}"/>')
        out.append(f'<text class="axis" x="{left - 8}" y="{y + 4:.1f}" text-anchor="end">'
                   f'{escape(axis_label(value))}</text>')
    slot = plot_width / max(1, len(columns))
    bar = max(1.0, slot * 0.72)
    label_every = max(1, math.ceil(len(columns) / 12))
    for index, column in enumerate(columns):
        x = left + index * slot + (slot - bar) / 2
        base = top + plot_height
        out.append(f'<g class="column"><title>{escape(column.hover)}</title>')
        for name, tokens in column.parts:
            if tokens <= 0:
                continue
            piece = tokens * scale
            base -= piece
            out.append(f'<rect x="{x:.1f}" y="{base:.1f}" width="{bar:.1f}" '
                       f'height="{piece:.1f}" fill="{colors.get(name, OTHER_COLOR)}"/>')
        if column.note:
            out.append(f'<text class="note" x="{x + bar / 2:.1f}" y="{base - 4:.1f}" '
                       f'text-anchor="middle">{escape(column.note)}</text>')
        out.append("</g>")
        if index % label_every == 0 or index == len(columns) - 1:
            out.append(f'<text class="axis" x="{x + bar / 2:.1f}" y="{height - bottom + 18}" '
                       f'text-anchor="middle">{escape(column.label)}</text>')
    out.append(f'<line class="baseline" x1="{left}" x2="{width - right}" '
               f'y1="{top + plot_height}" y2="{top + plot_height}"/>')
    out.append("</svg>")
    return "".join(out)


def proportion_bar(share, width=160, height=12):
    """A small SVG bar filled to `share` (0 to 1) of its width."""
    filled = max(0.0, min(1.0, share)) * width
    return (f'<svg class="share" viewBox="0 0 {width} {height}" width="{width}" '
            f'height="{height}" xmlns="http://www.w3.org/2000/svg" aria-hidden="true">'
            f'<rect class="track" width="{width}" height="{height}" rx="3"/>'
            f'<rect class="fill" width="{filled:.1f}" height="{height}" rx="3"/></svg>')


def legend(colors):
    """The colour key of the charts as HTML."""
    items = [f'<span class="key"><span class="swatch" style="background:{color}"></span>'
             f'{escape(name)}</span>' for name, color in colors.items()]
    return f'<div class="legend">{"".join(items)}</div>'
