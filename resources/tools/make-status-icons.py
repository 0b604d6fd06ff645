#!/usr/bin/env python3
"""Writes the status-icon artwork: one folder per set under resources/StatusIcons, each with
available.svg and offline.svg (16 x 16). make-icons.sh renders them into the PNG files the
application loads. Every set keeps one shape for both states; "available" is green, "offline"
the same shape in grey, so a set stays recognisable while the state reads at a glance."""

import os
import sys

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "StatusIcons")

GREY = ("#ededed", "#a3a3a3", "#676767")

GREENS = {
    "aqua-tabs": ("#c2f7a8", "#43c21f", "#27740f"),
    "cubert": ("#b6f39c", "#5cc23a", "#2f6e1b"),
    "droplet": ("#d2f9c0", "#3cbf4a", "#1b6e26"),
    "marine": ("#9ff3d9", "#1fb58a", "#0d644b"),
    "nectar": ("#eef9a0", "#a0cc1c", "#55730b"),
    "tablets": ("#c2f4ab", "#4cc03a", "#266f1d"),
    "tablets-4": ("#b4f1a6", "#38b44a", "#1c6429"),
    "torn": ("#cff3b0", "#6abf3a", "#3a701b"),
    "whirl": ("#bdf7cb", "#2fbf5f", "#146d34"),
    "whisp": ("#e4ffdc", "#52d65a", "#24902f"),
}


def gradient(gid, light, main, dark, x1=0, y1=0, x2=0, y2=1):
    return (f'<linearGradient id="{gid}" x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}">'
            f'<stop offset="0" stop-color="{light}"/><stop offset="0.55" stop-color="{main}"/>'
            f'<stop offset="1" stop-color="{dark}"/></linearGradient>')


def radial(gid, light, main, dark, cx=0.38, cy=0.32):
    return (f'<radialGradient id="{gid}" cx="{cx}" cy="{cy}" r="0.75">'
            f'<stop offset="0" stop-color="{light}"/><stop offset="0.6" stop-color="{main}"/>'
            f'<stop offset="1" stop-color="{dark}"/></radialGradient>')


def aqua_tabs(light, main, dark):
    return (f'<defs>{gradient("g", light, main, dark)}</defs>'
            f'<rect x="1.5" y="4" width="13" height="8" rx="4" fill="url(#g)" stroke="{dark}" stroke-width="0.8"/>'
            '<rect x="3.2" y="4.8" width="9.6" height="3.2" rx="1.6" fill="#ffffff" fill-opacity="0.55"/>')


def cubert(light, main, dark):
    return (f'<polygon points="8,1.5 14.2,4.6 8,7.7 1.8,4.6" fill="{light}" stroke="{dark}" stroke-width="0.6" stroke-linejoin="round"/>'
            f'<polygon points="1.8,4.6 8,7.7 8,14.6 1.8,11.5" fill="{main}" stroke="{dark}" stroke-width="0.6" stroke-linejoin="round"/>'
            f'<polygon points="8,7.7 14.2,4.6 14.2,11.5 8,14.6" fill="{dark}" stroke="{dark}" stroke-width="0.6" stroke-linejoin="round"/>')


def droplet(light, main, dark):
    return (f'<defs>{radial("g", light, main, dark)}</defs>'
            '<path d="M8 1.2 C8 1.2 2.8 7.4 2.8 10.2 A5.2 5.2 0 0 0 13.2 10.2 C13.2 7.4 8 1.2 8 1.2 Z" '
            f'fill="url(#g)" stroke="{dark}" stroke-width="0.7" stroke-linejoin="round"/>'
            '<ellipse cx="6.1" cy="9.6" rx="1.1" ry="1.7" fill="#ffffff" fill-opacity="0.7"/>')


def marine(light, main, dark):
    return (f'<circle cx="8" cy="8" r="6.1" fill="none" stroke="{main}" stroke-width="2.4"/>'
            f'<circle cx="8" cy="8" r="7.3" fill="none" stroke="{dark}" stroke-width="0.6"/>'
            f'<circle cx="8" cy="8" r="2.6" fill="{dark}"/>'
            f'<circle cx="7.4" cy="7.4" r="0.9" fill="{light}"/>')


def nectar(light, main, dark):
    return (f'<defs>{gradient("g", light, main, dark, 0.2, 0, 0.8, 1)}</defs>'
            '<polygon points="8,1.2 13.9,4.6 13.9,11.4 8,14.8 2.1,11.4 2.1,4.6" '
            f'fill="url(#g)" stroke="{dark}" stroke-width="0.8" stroke-linejoin="round"/>'
            '<polygon points="8,4.4 10.9,6.1 10.9,9.5 8,11.2 5.1,9.5 5.1,6.1" fill="#ffffff" fill-opacity="0.35"/>')


def tablets(light, main, dark):
    return ('<defs><clipPath id="left"><rect x="0" y="0" width="8" height="16"/></clipPath></defs>'
            f'<rect x="1" y="5" width="14" height="6" rx="3" fill="#fbfbfb" stroke="{dark}" stroke-width="0.8"/>'
            f'<rect x="1" y="5" width="14" height="6" rx="3" fill="{main}" clip-path="url(#left)"/>'
            f'<rect x="1" y="5" width="14" height="6" rx="3" fill="none" stroke="{dark}" stroke-width="0.8"/>'
            f'<line x1="8" y1="5.2" x2="8" y2="10.8" stroke="{dark}" stroke-width="0.7"/>'
            f'<rect x="2.6" y="6" width="4.4" height="1.3" rx="0.65" fill="{light}" fill-opacity="0.9"/>')


def tablets_4(light, main, dark):
    parts = [f'<defs>{radial("g", light, main, dark)}</defs>']
    for cx, cy in ((4.6, 4.6), (11.4, 4.6), (4.6, 11.4), (11.4, 11.4)):
        parts.append(f'<circle cx="{cx}" cy="{cy}" r="3.1" fill="url(#g)" stroke="{dark}" stroke-width="0.6"/>')
        parts.append(f'<line x1="{cx - 1.6}" y1="{cy}" x2="{cx + 1.6}" y2="{cy}" stroke="{dark}" stroke-width="0.5"/>')
    return "".join(parts)


def torn(light, main, dark):
    return (f'<defs>{gradient("g", light, main, dark, 0, 0, 1, 1)}</defs>'
            '<polygon points="2,2 14,2 13.2,3.6 14.2,5.1 13.1,6.7 14.3,8.3 13,9.9 14.1,11.5 13.4,12.6 '
            '12,14.2 10.6,13.1 9.1,14.3 7.6,13.2 6.1,14.3 4.6,13.1 3.2,14.2 2,14" '
            f'fill="url(#g)" stroke="{dark}" stroke-width="0.7" stroke-linejoin="round"/>'
            '<rect x="3.3" y="3.3" width="5.5" height="1.2" fill="#ffffff" fill-opacity="0.5"/>')


def whirl(light, main, dark):
    return (f'<defs>{radial("g", light, main, dark, 0.5, 0.5)}</defs>'
            f'<circle cx="8" cy="8" r="6.9" fill="url(#g)" stroke="{dark}" stroke-width="0.7"/>'
            '<path d="M8 8 C8 6.8 9.6 6.8 9.6 8 C9.6 9.8 6.4 9.8 6.4 8 C6.4 5.4 11.2 5.4 11.2 8 '
            'C11.2 11.6 4.8 11.6 4.8 8 C4.8 4.2 10.4 3.4 12.4 5.6" '
            'fill="none" stroke="#ffffff" stroke-opacity="0.9" stroke-width="1.1" stroke-linecap="round"/>')


def whisp(light, main, dark):
    return ('<defs><radialGradient id="glow" cx="0.5" cy="0.5" r="0.5">'
            f'<stop offset="0" stop-color="{main}" stop-opacity="0.95"/>'
            f'<stop offset="0.45" stop-color="{main}" stop-opacity="0.55"/>'
            f'<stop offset="1" stop-color="{main}" stop-opacity="0"/></radialGradient></defs>'
            '<circle cx="8" cy="8" r="7.8" fill="url(#glow)"/>'
            f'<circle cx="8" cy="8" r="3.2" fill="{main}" stroke="{dark}" stroke-width="0.5"/>'
            f'<circle cx="7.2" cy="7.2" r="1.2" fill="{light}"/>')


DRAW = {
    "aqua-tabs": aqua_tabs, "cubert": cubert, "droplet": droplet, "marine": marine,
    "nectar": nectar, "tablets": tablets, "tablets-4": tablets_4, "torn": torn,
    "whirl": whirl, "whisp": whisp,
}


def main():
    for name, draw in DRAW.items():
        folder = os.path.join(OUT, name)
        os.makedirs(folder, exist_ok=True)
        for image, palette in (("available", GREENS[name]), ("offline", GREY)):
            svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">'
                   + draw(*palette) + '</svg>\n')
            with open(os.path.join(folder, image + ".svg"), "w") as f:
                f.write(svg)
    return 0


if __name__ == "__main__":
    sys.exit(main())
