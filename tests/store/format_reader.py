#!/usr/bin/env python3
"""A reader of box files and journals written from docs/store-format.md
alone, run over a data folder the program wrote (store_format_sample) and
compared with what ordavo-box shows of the same files.

Usage: format_reader.py STORE_FORMAT_SAMPLE ORDAVO_BOX
"""

import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib


class Undecodable(Exception):
    pass


class Cursor:
    def __init__(self, data):
        self.data = data
        self.pos = 0

    def take(self, n):
        if len(self.data) - self.pos < n:
            raise Undecodable("Not enough bytes available.")
        out = self.data[self.pos:self.pos + n]
        self.pos += n
        return out

    def u8(self):
        return self.take(1)[0]

    def u16(self):
        return struct.unpack("<H", self.take(2))[0]

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def u64(self):
        return struct.unpack("<Q", self.take(8))[0]

    def f64(self):
        return struct.unpack("<d", self.take(8))[0]

    def left(self):
        return len(self.data) - self.pos


def read_key(c):
    first = c.u8()
    if first == 0x00:
        return c.u32()
    if first == 0x01:
        return c.take(c.u8()).decode("utf-8")
    raise Undecodable("Unsupported key type. Frame might be corrupted.")


def read_int(c):
    d = c.f64()
    if not (-2.0**63 <= d < 2.0**63):
        raise Undecodable("Invalid integer value.")
    return int(d)


def read_text(c):
    return c.take(c.u32()).decode("utf-8", errors="replace")


def read_value(c, depth=0):
    """One value, in the form ordavo-box dump shows it."""
    if depth > 256:
        raise Undecodable("Value nesting is too deep.")
    tag = c.u8()
    if tag == 0:
        return None
    if tag == 1:
        return {"int": read_int(c)}
    if tag == 2:
        return {"real": c.f64()}
    if tag == 3:
        return c.u8() != 0
    if tag == 4:
        return read_text(c)
    if tag == 5:
        return {"bytes": list(c.take(c.u32()))}
    if tag == 6:
        return {"intList": [read_int(c) for _ in range(c.u32())]}
    if tag == 7:
        return {"realList": [c.f64() for _ in range(c.u32())]}
    if tag == 8:
        return {"boolList": [b != 0 for b in c.take(c.u32())]}
    if tag == 9:
        return {"textList": [read_text(c) for _ in range(c.u32())]}
    if tag == 10:
        return {"list": [read_value(c, depth + 1) for _ in range(c.u32())]}
    if tag == 11:
        return {"map": [[read_value(c, depth + 1), read_value(c, depth + 1)] for _ in range(c.u32())]}
    if tag == 16:
        return {"dateTimeNoTz": read_int(c)}
    if tag == 17:
        return {"bigInt": c.take(c.u8()).decode("utf-8")}
    if tag == 18:
        millis = read_int(c)
        return {"dateTime": millis, "utc": c.u8() != 0}
    if 32 <= tag <= 32 + 223:
        fields = []
        for _ in range(c.u8()):
            number = c.u8()
            fields.append([number, read_value(c, depth + 1)])
        return {"typeId": tag - 32, "fields": fields}
    raise Undecodable("Cannot read, unknown typeId: %d. Did you forget to register an adapter?" % tag)


def read_frames(data):
    """The sound frames (offset, key, value or None for a tombstone, tomb),
    the sound length and why the rest was dropped (None when nothing was)."""
    frames = []
    at = 0
    while at < len(data):
        left = len(data) - at
        if left < 4:
            return frames, at, "frame length cut short"
        length = struct.unpack_from("<I", data, at)[0]
        if length < 8:
            return frames, at, "length below the least frame"
        if length > left:
            return frames, at, "length past the end"
        frame = data[at:at + length]
        if zlib.crc32(frame[:-4]) != struct.unpack_from("<I", frame, length - 4)[0]:
            return frames, at, "checksum mismatch"
        c = Cursor(frame[4:-4])
        key = read_key(c)
        tomb = c.left() == 0
        value = None if tomb else read_value(c)
        if c.left() != 0:
            raise Undecodable("bytes after the value in the frame at %d" % at)
        frames.append((at, key, value, tomb))
        at += length
    return frames, at, None


def replay(data):
    live = {}
    frames, sound, why = read_frames(data)
    for _, key, value, tomb in frames:
        if tomb:
            live.pop(key, None)
        else:
            live[key] = value
    return live, sound, why


def valid_box_name(name):
    return 0 < len(name) <= 255 and name not in (".", "..") and "/" not in name and "\0" not in name


def read_journal(data):
    """The whole records: lists of (box, offset or None, frames bytes)."""
    records = []
    at = 0
    while len(data) - at >= 16:
        length, magic, count = struct.unpack_from("<III", data, at)
        if length < 16 or length > len(data) - at or magic not in (0x324A524F, 0x314A524F):
            break
        record = data[at:at + length]
        if zlib.crc32(record[:-4]) != struct.unpack_from("<I", record, length - 4)[0]:
            break
        c = Cursor(record[12:-4])
        sections = []
        try:
            for _ in range(count):
                name = c.take(c.u16()).decode("utf-8")
                offset = c.u64() if magic == 0x324A524F else None
                frames = c.take(c.u32())
                if not valid_box_name(name) or read_frames(frames)[1] != len(frames):
                    raise Undecodable("not a whole section")
                sections.append((name, offset, frames))
        except Undecodable:
            break
        if c.left() != 0:
            break
        records.append(sections)
        at += length
    return records, at


def dump(tool, path):
    out = subprocess.run([tool, "dump", path], check=True, capture_output=True, text=True).stdout
    return [json.loads(line) for line in out.splitlines()]


def without_names(v):
    """A dumped value with record type names left out (the format has none)."""
    if isinstance(v, list):
        return [without_names(e) for e in v]
    if isinstance(v, dict):
        return {k: without_names(e) for k, e in v.items() if k != "record"}
    return v


def main():
    sample, tool = sys.argv[1], sys.argv[2]
    failures = []
    checks = 0

    def check(ok, what):
        nonlocal checks
        checks += 1
        if not ok:
            failures.append(what)
            print("FAILED: " + what)

    work = tempfile.mkdtemp(prefix="store-format-")
    try:
        folder = os.path.join(work, "data")
        subprocess.run([sample, folder], check=True)
        with open(os.path.join(folder, "sample.kesto"), "rb") as f:
            box_bytes = f.read()
        with open(os.path.join(folder, "journal.kestoj"), "rb") as f:
            journal_bytes = f.read()

        # The box: every live key and value as the program shows them.
        live, sound, why = replay(box_bytes)
        check(why is None and sound == len(box_bytes), "the box file is whole frames")
        shown = {e["key"]: without_names(e["value"]) for e in dump(tool, os.path.join(folder, "sample.kesto"))}
        check(live == shown, "the box reads as ordavo-box shows it:\n%r\n%r" % (live, shown))
        check("gone" not in live and "late" in live and 0 not in live, "puts and deletes replayed in order")
        check(live.get(2) == {"real": -0.25}, "the last frame of a key written twice holds")

        # The journal: one record of each layout, frames where they say.
        records, whole = read_journal(journal_bytes)
        check(whole == len(journal_bytes) and len(records) == 2, "the journal is two whole records")
        files = {}
        for sections in records:
            for box, offset, frames in sections:
                if offset is None:
                    continue
                if box not in files:
                    with open(os.path.join(folder, box + ".kesto"), "rb") as f:
                        files[box] = f.read()
                check(files[box][offset:offset + len(frames)] == frames,
                      "the frames of %s lie in its file at %d" % (box, offset))
        check([o is None for s in records for _, o, _ in s] == [False, False, True],
              "the older record carries no offset")
        mine = []
        for n, sections in enumerate(records, 1):
            for box, _, frames in sections:
                for _, key, value, _ in read_frames(frames)[0]:
                    mine.append({"record": n, "box": box, "key": key, "value": value})
        theirs = [dict(e, value=without_names(e["value"])) for e in dump(tool, os.path.join(folder, "journal.kestoj"))]
        check(mine == theirs, "the journal reads as ordavo-box shows it:\n%r\n%r" % (mine, theirs))

        # Damage: the same drop, at the same offset, for the same reason.
        last = read_frames(box_bytes)[0][-1][0]
        damages = [
            ("stray bytes", box_bytes + b"\x07\x00"),
            ("a length below 8", box_bytes + struct.pack("<I", 5) + b"abcd"),
            ("a changed byte", box_bytes[:-1] + bytes([box_bytes[-1] ^ 1])),
            ("cut short", box_bytes[:last + 6]),
        ]
        for what, damaged in damages:
            copy = os.path.join(work, "damaged")
            shutil.rmtree(copy, ignore_errors=True)
            os.mkdir(copy)
            with open(os.path.join(copy, "sample.kesto"), "wb") as f:
                f.write(damaged)
            _, at, reason = replay(damaged)
            said = subprocess.run([tool, "check", copy], capture_output=True, text=True).stdout
            line = "Damage: sample.kesto: %d bytes dropped from byte %d (%s)" % (len(damaged) - at, at, reason)
            check(reason is not None and line in said.splitlines(), "%s: %s\n%s" % (what, line, said))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    print("%d passed, %d failed" % (checks - len(failures), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
