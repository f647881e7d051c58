#!/usr/bin/env python3
"""Writes resources/ScalesData.json: the 57 scales with their tones, pitch maps and neighbours.

Every record follows from its class and root. The file's exact bytes matter (the plug-in
compiles them in and the tests check their size and line ends), so the layout is fixed here:
ASCII, CR LF line ends, two-space indentation, no line break after the closing brace.

Usage: generate_scales_data.py [output path]   (default: resources/ScalesData.json)
"""

import json
import os
import sys

ROOT_IDS = ["c", "cs", "d", "ds", "e", "f", "fs", "g", "gs", "a", "as", "b"]

# (class text, tones above the root, number of distinct roots)
CLASSES = [
    ("acoustic", [0, 2, 4, 6, 7, 9, 10], 12),
    ("diatonic", [0, 2, 4, 5, 7, 9, 11], 12),
    ("harmonic_major", [0, 2, 4, 5, 7, 8, 11], 12),
    ("harmonic_minor", [0, 2, 3, 5, 7, 8, 11], 12),
    ("octatonic", [0, 1, 3, 4, 6, 7, 9, 10], 3),
    ("hexatonic", [0, 1, 4, 5, 8, 9], 4),
    ("whole_tone", [0, 2, 4, 6, 8, 10], 2),
]
CLASS_PERIOD = {text: period for text, _, period in CLASSES}
SEVEN_NOTE_CLASSES = [text for text, tones, _ in CLASSES if len(tones) == 7]
SYMMETRIC_CLASSES = [text for text, tones, _ in CLASSES if len(tones) != 7]


def scale_id(scale_class, root):
    period = CLASS_PERIOD[scale_class]
    if period == 12:
        return ROOT_IDS[root % 12] + "_" + scale_class
    return "%s_%d" % (scale_class, root % period + 1)


def pitch_classes(intervals, root):
    return sorted((root + t) % 12 for t in intervals)


def relative_map(scale_class, intervals):
    """m(x) for x = 0..11: the tone (above the root) that x moves to."""
    tones = set(intervals)
    result = []
    for x in range(12):
        if x in tones:
            result.append(x)
            continue
        below = next(d for d in range(1, 12) if (x - d) % 12 in tones)
        above = next(d for d in range(1, 12) if (x + d) % 12 in tones)
        if below < above:
            result.append((x - below) % 12)
        elif above < below:
            result.append((x + above) % 12)
        else:
            # A semitone between two tones: the lower one, except that octatonic ties go up
            # and the harmonic major's minor third goes up to the major third.
            goes_up = scale_class == "octatonic" or (scale_class == "harmonic_major" and x == 3)
            result.append((x + above) % 12 if goes_up else (x - below) % 12)
    return result


def adjacent_scales(scale_class, root):
    """Neighbours in the order the ring draws them."""
    def sid(cls, r):
        return scale_id(cls, r % 12)

    r = root
    if scale_class == "acoustic":
        return [sid("diatonic", r + 7), sid("harmonic_minor", r + 7), sid("octatonic", r),
                sid("diatonic", r + 5), sid("harmonic_major", r + 2), sid("whole_tone", r)]
    if scale_class == "diatonic":
        return [sid("diatonic", r + 7), sid("harmonic_minor", r + 9), sid("acoustic", r + 5),
                sid("diatonic", r + 5), sid("harmonic_major", r), sid("acoustic", r + 7)]
    if scale_class == "harmonic_major":
        return [sid("diatonic", r), sid("harmonic_minor", r + 9), sid("acoustic", r + 10),
                sid("octatonic", r + 1), sid("harmonic_minor", r), sid("hexatonic", r + 3)]
    if scale_class == "harmonic_minor":
        return [sid("diatonic", r + 3), sid("harmonic_major", r), sid("acoustic", r + 5),
                sid("octatonic", r + 2), sid("harmonic_major", r + 3), sid("hexatonic", r + 3)]
    if scale_class == "octatonic":
        k = root
        return ([sid("acoustic", n) for n in range(12) if n % 3 == k]
                + [sid("harmonic_major", n) for n in range(12) if n % 3 == (k + 2) % 3]
                + [sid("harmonic_minor", n) for n in range(12) if n % 3 == (k + 1) % 3])
    if scale_class == "hexatonic":
        roots = [n for n in range(12) if n % 4 == (root + 1) % 4]
        return ([sid("harmonic_minor", n) for n in roots]
                + [sid("harmonic_major", n) for n in roots])
    if scale_class == "whole_tone":
        return [sid("acoustic", n) for n in range(12) if n % 2 == root]
    raise ValueError(scale_class)


def build_records():
    records = []
    for text, intervals, period in CLASSES:
        m = relative_map(text, intervals)
        for root in range(period):
            records.append({
                "name": scale_id(text, root),
                "root": root,
                "adjacent_scales": adjacent_scales(text, root),
                "pitch_classes": pitch_classes(intervals, root),
                "pitch_map": [(root + m[(pc - root) % 12]) % 12 for pc in range(12)],
                "scale_class": text,
            })

    seven = sorted((r for r in records if r["scale_class"] in SEVEN_NOTE_CLASSES),
                   key=lambda r: r["name"])
    symmetric = [r for cls in SYMMETRIC_CLASSES for r in records if r["scale_class"] == cls]
    return seven + symmetric


def check_neighbours(records):
    """The listed orders must agree with the tone-set rule: the smaller scale has all its tones
    but one among the other's."""
    tones = {r["name"]: set(r["pitch_classes"]) for r in records}
    for r in records:
        expected = set()
        for other in records:
            if other is r:
                continue
            a, b = tones[r["name"]], tones[other["name"]]
            smaller = min(len(a), len(b))
            if len(a & b) == smaller - 1:
                expected.add(other["name"])
        listed = r["adjacent_scales"]
        if len(set(listed)) != len(listed) or set(listed) != expected:
            raise SystemExit("neighbours of %s disagree with the tone sets" % r["name"])
        for pc, target in enumerate(r["pitch_map"]):
            if pc in tones[r["name"]] and target != pc:
                raise SystemExit("tone %d of %s does not map to itself" % (pc, r["name"]))


def render(records):
    text = json.dumps({"scales": records}, indent=2, ensure_ascii=True, separators=(",", ": "))
    return text.replace("\n", "\r\n").encode("ascii")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_path = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "resources", "ScalesData.json")

    records = build_records()
    if len(records) != 57:
        raise SystemExit("expected 57 scales, built %d" % len(records))
    check_neighbours(records)

    data = render(records)
    if len(data) != 34135:
        raise SystemExit("ScalesData.json would be %d bytes, expected 34135" % len(data))

    with open(out_path, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
