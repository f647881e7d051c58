#!/usr/bin/env python3
"""Writes resources/chords_no_supersets.json, the chord table compiled into the plug-in.

Every chord type of the vocabulary below is written on all twelve roots. A member is named
by the root id followed by the chord type, and members are written in ascending code-point
order of their names, because that order decides which entry a lookup meets first.

Usage: generate_chord_table.py [output path]
"""

import json
import sys
from pathlib import Path

ROOT_IDS = ["c", "cs", "d", "ds", "e", "f", "fs", "g", "gs", "a", "as", "b"]

# (name, variant numbers, semitones above the root). Some voicings leave the root out.
VOCABULARY = [
    ("M7", [0, 39], [0, 4, 7, 11]),
    ("M7(add6)", [1], [0, 4, 9, 11]),
    ("M9", [2, 40], [0, 2, 4, 7, 11]),
    ("M7(add6/9)", [3], [0, 2, 4, 9, 11]),
    ("6", [4], [0, 4, 7, 9]),
    ("6/9", [5, 42, 71], [0, 2, 4, 7, 9]),
    ("m6", [6, 7], [0, 3, 7, 9]),
    ("m6/9", [8, 9, 43, 73], [0, 2, 3, 7, 9]),
    ("m(Maj7)", [10, 11, 44], [0, 3, 7, 11]),
    ("m(add9)(Maj7)", [12, 45], [0, 2, 3, 7, 11]),
    ("m7", [13, 14, 46, 47, 75, 96], [0, 3, 7, 10]),
    ("m9", [15, 48, 76], [0, 2, 3, 7, 10]),
    ("m11", [16], [0, 3, 5, 10]),
    ("7", [17, 51], [0, 4, 7, 10]),
    ("13", [18], [0, 4, 9, 10]),
    ("9", [19, 52, 78], [0, 2, 4, 7, 10]),
    ("13", [20, 53, 79], [0, 2, 4, 9, 10]),
    ("dim", [21, 54, 80, 102], [0, 3, 6, 9]),
    ("M7#11", [22], [0, 4, 6, 11]),
    ("M7(add#11/6)", [23], [0, 4, 6, 9, 11]),
    ("M7(add#11)", [24], [0, 2, 4, 6, 11]),
    ("m7\u266d5", [25, 26, 57, 58, 81, 103], [0, 3, 6, 10]),
    ("7#5", [27, 105], [0, 4, 8, 10]),
    ("9#5", [28, 59, 83], [0, 2, 4, 8, 10]),
    ("7\u266d5", [29], [0, 4, 6, 10]),
    ("9\u266d5", [30, 60, 84], [0, 2, 4, 6, 10]),
    ("13\u266d5", [31], [0, 4, 6, 9, 10]),
    ("7\u266d9", [32, 62, 86], [0, 1, 4, 7, 10]),
    ("13\u266d5", [33], [0, 1, 4, 9, 10]),
    ("7#5(\u266d9)", [34, 64, 88], [0, 1, 4, 8, 10]),
    ("7#9", [35, 68, 89, 109], [0, 3, 4, 7, 10]),
    ("7#5(#9)", [36, 69, 90, 111], [0, 3, 4, 8, 10]),
    ("dim", [37], [0, 3, 8, 9]),
    ("dim", [38, 92], [0, 3, 6, 9, 11]),
    ("M9(add6)", [41], [0, 2, 4, 9, 11]),
    ("m11", [49], [0, 2, 3, 5, 10]),
    ("m11", [50, 98], [0, 3, 5, 7, 10]),
    ("M7#11", [55], [0, 2, 4, 6, 11]),
    ("M7(add#11/6)", [56], [0, 2, 4, 6, 9, 11]),
    ("13\u266d5", [61], [0, 2, 4, 6, 9, 10]),
    ("13\u266d9", [63, 87], [0, 1, 4, 9, 10]),
    ("7\u266d9(\u266d5)", [65], [0, 1, 4, 6, 10]),
    ("13\u266d5(\u266d9)", [66], [0, 1, 4, 6, 9, 10]),
    ("7#9", [67], [0, 3, 4, 10]),
    ("dim", [70], [0, 2, 3, 6, 9]),
    ("M9(add6)", [72, 93], [2, 4, 7, 9, 11]),
    ("m6(Maj7)", [74], [2, 3, 7, 9, 11]),
    ("m11", [77], [0, 2, 3, 5, 7, 10]),
    ("m\u266d5", [82], [0, 5, 6, 10]),
    ("13\u266d5", [85, 106], [2, 4, 6, 9, 10]),
    ("7 alt.", [91], [1, 3, 4, 8, 10]),
    ("m9(add6)", [94], [2, 3, 7, 9]),
    ("m6/9(Maj7)", [95], [2, 3, 7, 9, 11]),
    ("m9", [97], [2, 3, 7, 10]),
    ("9/11", [99], [2, 3, 5, 7, 10]),
    ("13", [100], [2, 4, 7, 9, 10]),
    ("13", [101], [0, 2, 4, 7, 9, 10]),
    ("m11\u266d5", [104], [0, 3, 5, 6, 10]),
    ("7\u266d9", [107], [1, 4, 7, 10]),
    ("13\u266d9", [108], [1, 4, 7, 9, 10]),
    ("13#9", [110], [0, 3, 4, 9, 10]),
    ("9#5(\u266d5)", [112], [2, 4, 6, 8, 10]),
    ("dim", [113], [0, 3, 6, 8, 9]),
]

NUM_VARIANTS = 114

# Voicings are written in close position from the root in the octave above MIDI note 48.
VOICING_BASE_NOTE = 48


def chord_member(chord_type, root, offsets):
    voicing = [VOICING_BASE_NOTE + root + offset for offset in offsets]
    lowest_octave_start = 12 * (voicing[0] // 12)
    return {
        "chord_type": chord_type,
        "original_voicing": voicing,
        "prime_form_kinda": sorted((offset + root) % 12 for offset in offsets),
        "root": root,
        "root_transposed_to_zero": [note - lowest_octave_start for note in voicing],
        "scale_supersets": [],
    }


def build_members():
    variants = sorted(v for _, numbers, _ in VOCABULARY for v in numbers)
    if variants != list(range(NUM_VARIANTS)):
        sys.exit("every variant number from 0 to %d must occur exactly once" % (NUM_VARIANTS - 1))

    members = {}
    for name, numbers, offsets in VOCABULARY:
        for number in numbers:
            chord_type = "_%s-%d" % (name, number)
            for root, root_id in enumerate(ROOT_IDS):
                members[root_id + chord_type] = chord_member(chord_type, root, offsets)

    return sorted(members.items())  # str order is code-point order


def format_member(name, member):
    def text(value):
        return json.dumps(value, ensure_ascii=False, separators=(", ", ": "))

    lines = ["  %s: {" % text(name)]
    lines += ["    %s: %s," % (text(key), text(value)) for key, value in member.items()]
    lines[-1] = lines[-1].rstrip(",")
    lines.append("  }")
    return "\r\n".join(lines)


def main():
    repo = Path(__file__).resolve().parent.parent
    output = Path(sys.argv[1]) if len(sys.argv) > 1 else repo / "resources" / "chords_no_supersets.json"

    members = build_members()
    text = "{\r\n" + ",\r\n".join(format_member(n, m) for n, m in members) + "\r\n}"
    output.write_bytes(text.encode("utf-8"))
    print("%s: %d members, %d bytes" % (output, len(members), len(text.encode("utf-8"))))


if __name__ == "__main__":
    main()
