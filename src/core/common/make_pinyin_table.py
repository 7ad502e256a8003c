#!/usr/bin/env python3
"""Builds the pinyin table that keyword search and completion use.

Input: the readings file of the Unicode Han database (Unihan_Readings.txt,
as shipped bz2-compressed by Debian's unicode-data package, inside
Unihan.zip, or plain). Output: a C++ fragment of constant arrays that
core/common/pinyin_table.cpp includes.

Which readings a character gets:
- kMandarin, the customary reading, always.
- The readings of the modern dictionaries (kXHC1983, kTGHZ2013) and of the
  frequency count kHanyuPinlu when the character appears in any of them.
  They list every reading in use today, so polyphonic characters (重 zhong
  and chong, 长 chang and zhang) match by each of them.
- For characters none of these modern sources knows (rare and historical
  characters, most of the extensions) the readings of the large classical
  dictionary (kHanyuPinyin). Its archaic readings are not added to common
  characters: 重 would otherwise also be "tong" and make keywords match
  titles nobody would spell that way.

Tone marks are removed; "ü" is stored as "v" (the matcher lets a typed "v"
or "u" stand for it).
"""

import bz2
import io
import sys
import unicodedata
import zipfile

MODERN_FIELDS = ("kXHC1983", "kTGHZ2013", "kHanyuPinlu")
ALL_FIELDS = ("kMandarin", "kHanyuPinyin") + MODERN_FIELDS

# Code points looked up in a dense array (the unified ideographs of the basic
# plane and Extension A); everything else is in a sorted sparse array.
DENSE_FIRST = 0x3400
DENSE_END = 0xA000

# A sparse entry packs the code point above the set index.
SET_BITS = 12
CODE_POINT_BITS = 32 - SET_BITS


def open_readings(path):
    if path.endswith(".zip"):
        archive = zipfile.ZipFile(path)
        return io.TextIOWrapper(archive.open("Unihan_Readings.txt"), encoding="utf-8")
    if path.endswith(".bz2"):
        return bz2.open(path, "rt", encoding="utf-8")
    return open(path, encoding="utf-8")


def plain_syllable(reading):
    """Lower case, tone marks gone, ü as v; None when not a syllable."""
    decomposed = unicodedata.normalize("NFD", reading.strip().lower())
    letters = []
    for ch in decomposed:
        if ch == "\u0308":  # diaeresis: u + diaeresis is ü
            if not letters or letters[-1] != "u":
                return None
            letters[-1] = "v"
        elif unicodedata.combining(ch):
            continue  # tone marks, and the circumflex of ê
        else:
            letters.append(ch)
    text = "".join(letters)
    if not text or not all("a" <= ch <= "z" for ch in text):
        return None
    return text


def field_readings(field, value):
    """The readings a field's value lists, in order."""
    readings = []
    for entry in value.split():
        if field == "kMandarin":
            readings.append(entry)
        elif field == "kHanyuPinlu":
            readings.append(entry.split("(", 1)[0])  # "yī(32747)"
        else:
            # "0442.080:háng", "10019.020,10020.030:tiàn,yǐn"
            readings.extend(entry.rsplit(":", 1)[-1].split(","))
    return readings


def read_database(path):
    fields = {}
    version = "unknown"
    with open_readings(path) as f:
        for line in f:
            if line.startswith("#"):
                if "Unicode version:" in line:
                    version = line.split(":", 1)[1].strip()
                continue
            parts = line.rstrip("\n").split("\t")
            if len(parts) != 3 or parts[1] not in ALL_FIELDS or not parts[0].startswith("U+"):
                continue
            fields.setdefault(int(parts[0][2:], 16), {})[parts[1]] = parts[2]
    return fields, version


def readings_per_character(fields):
    skipped = 0
    result = {}
    for cp, known in fields.items():
        chosen = ["kMandarin"]
        if any(f in known for f in MODERN_FIELDS):
            chosen += MODERN_FIELDS
        else:
            chosen.append("kHanyuPinyin")
        syllables = []
        for field in chosen:
            for reading in field_readings(field, known.get(field, "")):
                s = plain_syllable(reading)
                if s is None:
                    skipped += 1
                elif s not in syllables:
                    syllables.append(s)
        if syllables:
            result[cp] = syllables
    return result, skipped


def c_array(ctype, name, values, per_line=16):
    lines = []
    for i in range(0, len(values), per_line):
        lines.append("    " + ", ".join(str(v) for v in values[i:i + per_line]) + ",")
    return "constexpr %s %s[%d] = {\n%s\n};\n" % (ctype, name, len(values), "\n".join(lines))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_pinyin_table.py UNIHAN_READINGS OUTPUT")
    fields, version = read_database(sys.argv[1])
    per_char, skipped = readings_per_character(fields)
    if not per_char:
        sys.exit("make_pinyin_table: no Mandarin readings found in " + sys.argv[1])

    syllables = sorted({s for v in per_char.values() for s in v})
    syllable_id = {s: i for i, s in enumerate(syllables)}

    # Characters with the same readings share one reading set; set 0 is the
    # empty set of characters without a reading.
    sets = [()]
    set_id = {(): 0}
    char_set = {}
    for cp in sorted(per_char):
        key = tuple(sorted(syllable_id[s] for s in per_char[cp]))
        if key not in set_id:
            set_id[key] = len(sets)
            sets.append(key)
        char_set[cp] = set_id[key]
    if len(sets) > (1 << SET_BITS):
        sys.exit("make_pinyin_table: %d reading sets do not fit %d bits" % (len(sets), SET_BITS))

    syllable_text = "".join(s + "\\0" for s in syllables)
    syllable_start = []
    offset = 0
    for s in syllables:
        syllable_start.append(offset)
        offset += len(s) + 1
    syllable_start.append(offset)

    set_start = []
    set_members = []
    set_initials = []
    for members in sets:
        set_start.append(len(set_members))
        set_members.extend(members)
        mask = 0
        for m in members:
            mask |= 1 << (ord(syllables[m][0]) - ord("a"))
        set_initials.append(mask)
    set_start.append(len(set_members))

    dense = [char_set.get(cp, 0) for cp in range(DENSE_FIRST, DENSE_END)]
    sparse = []
    for cp in sorted(char_set):
        if DENSE_FIRST <= cp < DENSE_END:
            continue
        if cp >= (1 << CODE_POINT_BITS):
            sys.exit("make_pinyin_table: code point U+%X does not fit" % cp)
        sparse.append((cp << SET_BITS) | char_set[cp])

    out = []
    out.append("// Generated by make_pinyin_table.py from the Unicode Han database %s\n" % version)
    out.append("// (%d characters with readings, %d syllables, %d reading sets). Do not edit.\n\n"
               % (len(per_char), len(syllables), len(sets)))
    out.append("constexpr int kSyllableCount = %d;\n" % len(syllables))
    out.append("constexpr char kSyllableText[] = \"%s\";\n" % syllable_text)
    out.append(c_array("quint16", "kSyllableStart", syllable_start))
    out.append("constexpr int kReadingSetCount = %d;\n" % len(sets))
    out.append(c_array("quint16", "kReadingSetStart", set_start))
    out.append(c_array("quint16", "kReadingSetSyllables", set_members))
    out.append(c_array("quint32", "kReadingSetInitials", set_initials, 8))
    out.append("constexpr char32_t kDenseFirst = 0x%X;\n" % DENSE_FIRST)
    out.append("constexpr char32_t kDenseEnd = 0x%X;\n" % DENSE_END)
    out.append(c_array("quint16", "kDenseSets", dense, 24))
    out.append("constexpr int kSetBits = %d;\n" % SET_BITS)
    out.append(c_array("quint32", "kSparseEntries", sparse, 8))

    with open(sys.argv[2], "w", encoding="utf-8") as f:
        f.write("".join(out))
    if skipped:
        print("make_pinyin_table: %d readings that are no syllable skipped" % skipped)


if __name__ == "__main__":
    main()
