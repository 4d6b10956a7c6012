#!/usr/bin/env python3
"""The repoint goals table, from programs that build_programs.sh linked.

Usage: repoint_check.py CORVALIS_FIND WORK_DIR NAME...

For each linked program NAME.elf / NAME.bin, three blocks are chosen from
its symbols: a run of whole strings in .rodata, a table of pointers (an
object every long of which the linker relocated) and a whole function.
Each is moved by `corvalis-find repoint` with the code analysis as the only
evidence: a ROM (NAME starting with rom_) is seeded from its vector table,
a plain program by --entries listing every function symbol, as a user with
a link map would. The IPS and BPS patches are applied by the appliers below,
written from the formats' public descriptions, and the result is judged
against the linker's relocations and objdump (goals.py's truth).
"""
import csv
import os
import subprocess
import sys
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from goals import Program, run  # noqa: E402

STRING_BYTES = set(range(0x20, 0x7F)) | {9, 10, 13}
STRINGS_LENGTH = 6 * 1024
MD_CHECKSUM_AT = 0x18E


def be16(b, at):
    return int.from_bytes(b[at:at + 2], "big")


def s16(b, at):
    return int.from_bytes(b[at:at + 2], "big", signed=True)


def s8(value):
    return value - 256 if value >= 128 else value


# --- Independent patch appliers -------------------------------------------

def apply_ips(source, patch):
    if patch[:5] != b"PATCH":
        raise ValueError("IPS: no PATCH header")
    out = bytearray(source)
    i = 5
    while patch[i:i + 3] != b"EOF":
        offset = int.from_bytes(patch[i:i + 3], "big")
        size = be16(patch, i + 3)
        i += 5
        if size == 0:  # a run of one byte
            data = bytes([patch[i + 2]]) * be16(patch, i)
            i += 3
        else:
            data = patch[i:i + size]
            i += size
        if len(out) < offset + len(data):
            out.extend(bytes(offset + len(data) - len(out)))
        out[offset:offset + len(data)] = data
    i += 3
    if len(patch) == i + 3:  # the truncation extension
        del out[int.from_bytes(patch[i:i + 3], "big"):]
        i += 3
    if i != len(patch):
        raise ValueError("IPS: bytes after EOF")
    return bytes(out)


def bps_number(patch, i):
    value, shift = 0, 1
    while True:
        x = patch[i]
        i += 1
        value += (x & 0x7F) * shift
        if x & 0x80:
            return value, i
        shift <<= 7
        value += shift


def apply_bps(source, patch):
    if patch[:4] != b"BPS1":
        raise ValueError("BPS: no BPS1 header")
    i = 4
    source_size, i = bps_number(patch, i)
    target_size, i = bps_number(patch, i)
    metadata, i = bps_number(patch, i)
    i += metadata
    if source_size != len(source):
        raise ValueError("BPS: source size differs")
    out = bytearray()
    source_at = target_at = 0
    while i < len(patch) - 12:
        action, i = bps_number(patch, i)
        command, length = action & 3, (action >> 2) + 1
        if command == 0:  # SourceRead
            out += source[len(out):len(out) + length]
        elif command == 1:  # TargetRead
            out += patch[i:i + length]
            i += length
        else:
            delta, i = bps_number(patch, i)
            delta = -(delta >> 1) if delta & 1 else delta >> 1
            if command == 2:  # SourceCopy
                source_at += delta
                out += source[source_at:source_at + length]
                source_at += length
            else:  # TargetCopy, byte by byte: it may overlap what it writes
                target_at += delta
                for _ in range(length):
                    out.append(out[target_at])
                    target_at += 1
    end = len(patch)
    crcs = [int.from_bytes(patch[k:k + 4], "little") for k in (end - 12, end - 8, end - 4)]
    if len(out) != target_size:
        raise ValueError("BPS: target size differs")
    if crcs != [zlib.crc32(source), zlib.crc32(out), zlib.crc32(patch[:-4])]:
        raise ValueError("BPS: CRC-32 differs")
    return bytes(out)


# --- Where a true reference's field is, and where it leads -----------------

def field_of(image, base, ref):
    """(form, k): how the reference at ref[0] stores its target."""
    at, kind, target = ref
    if kind in ("abs32", "disp16"):
        return kind, 0
    if kind == "branch":
        w = be16(image, at)
        if (w & 0xF0F8) == 0x50C8 or (w & 0xFF) == 0:  # DBcc, B.W
            return "d16", 2
        return "d8branch", 1
    for k in range(2, 10, 2):
        if kind == "pc" and at + k + s16(image, at + k) == target:
            return "d16", k
        if kind == "pc" and at + k + s8(image[at + k + 1]) == target:
            return "d8", k
        if kind == "absw" and (s16(image, at + k) - base) & 0xFFFFFFFF == target:
            return "absw", k
    raise ValueError(f"no field for {ref}")


FIELD_BYTES = {"abs32": (0, 4), "disp16": (0, 2), "d16": (0, 2), "d8branch": (0, 1),
               "d8": (1, 2), "absw": (0, 2)}


def field_bytes(field, at):
    form, k = field
    lo, hi = FIELD_BYTES[form]
    return range(at + k + lo, at + k + hi)


def leads_to(image, base, field, at):
    form, k = field
    p = at + k
    if form == "abs32":
        return (int.from_bytes(image[p:p + 4], "big") - base) & 0xFFFFFFFF
    if form == "disp16":
        return p + be16(image, p)
    if form == "d16":
        return p + s16(image, p)
    if form == "d8branch":
        return at + 2 + s8(image[p])
    if form == "d8":
        return p + s8(image[p + 1])
    return (s16(image, p) - base) & 0xFFFFFFFF


def md_checksum(image):
    padded = image + (b"\0" if len(image) % 2 else b"")
    return sum(be16(padded, i) for i in range(0x200, len(padded), 2)) & 0xFFFF


# --- The program, its truth and its blocks ---------------------------------

class Subject:
    def __init__(self, work, name):
        self.name = name
        self.image_path = os.path.join(work, name + ".bin")
        self.prog = Program(os.path.join(work, name + ".elf"), self.image_path)
        with open(self.image_path, "rb") as f:
            self.image = f.read()
        prog = self.prog
        truth_table = set()
        for start, end in prog.tables:
            value = s16(self.image, start)
            if value >= 0:
                truth_table.add((start, "disp16", start + value))
        size = prog.size
        self.truth = {r for r in prog.insn_refs | prog.data_refs() | truth_table
                      if 0 <= r[2] < size}
        # One line per reference: the displacement words of branches and
        # (d16,PC) operands are the same references as their instructions.
        self.references = {r for r in self.truth
                           if r[1] != "disp16" or r in truth_table}
        self.fields = {r: field_of(self.image, prog.base, r) for r in self.references}
        self.symbols = []  # (offset, size, type, name) of sized symbols
        for line in run(["m68k-linux-gnu-nm", "-S", "--defined-only", prog.elf]).stdout.splitlines():
            parts = line.split()
            if len(parts) == 4:
                self.symbols.append((int(parts[0], 16) - prog.base, int(parts[1], 16),
                                     parts[2], parts[3]))
        self.functions = sorted(
            (int(p[0], 16), p[-1]) for p in
            (l.split() for l in run(["m68k-linux-gnu-nm", "--defined-only", prog.elf]).stdout.splitlines())
            if p[-2] in "Tt" and not p[-1].startswith(("__corv_", ".L")))

        # Past every section the program has, .bss too: its variables' addresses
        # lie beyond the image's end, and code refers to them.
        self.end = 0
        for line in run(["m68k-linux-gnu-readelf", "-SW", prog.elf]).stdout.splitlines():
            parts = line.replace("[ ", "[").split()
            if len(parts) > 7 and parts[0].startswith("[") and "A" in parts[7]:
                self.end = max(self.end, int(parts[3], 16) - prog.base + int(parts[5], 16))

    def section(self, name):
        for n, addr, size in self.prog.sections:
            if n == name:
                return addr - self.prog.base, size
        return None

    def cuts(self, pos):
        return any(a < pos < a + s for a, s, _, _ in self.symbols)

    def refs_into(self, first, last):
        return [r for r in self.references if first <= r[2] <= last]

    def strings_block(self):
        start, size = self.section(".rodata")
        data = self.image
        best = (0, 0)
        i = start
        while i < start + size:  # the longest run of string bytes and NULs
            j = i
            while j < start + size and (data[j] in STRING_BYTES or data[j] == 0):
                j += 1
            if j - i > best[1] - best[0]:
                best = (i, j)
            i = j + 1
        first = best[0]
        while first < best[1] and (first % 2 or data[first] == 0 or data[first - 1] != 0
                                   or self.cuts(first)):
            first += 1
        last = first + STRINGS_LENGTH - 1
        while last < best[1] and (last % 2 == 0 or data[last] != 0 or self.cuts(last + 1)):
            last += 1
        if last >= best[1]:
            raise ValueError("no run of strings long enough")
        return first, last, f"strings in .rodata ({best[1] - best[0]} bytes of strings)"

    def table_block(self):
        best = None
        for offset, size, kind, name in self.symbols:
            if kind not in "rRdD" or size < 16 or size % 4 or offset % 2:
                continue
            if not all(o in self.prog.relocs for o in range(offset, offset + size, 4)):
                continue
            refs = self.refs_into(offset, offset + size - 1)
            from_code = sum(1 for r in refs if self.prog.code[r[0]])
            key = (from_code > 0, size >= 128, len(refs), size)
            if refs and (best is None or key > best[0]):
                best = (key, offset, size, name)
        _, offset, size, name = best
        return offset, offset + size - 1, f"pointer table {name} ({size // 4} pointers)"

    def routine_block(self):
        best = None
        for offset, size, kind, name in self.symbols:
            if kind not in "Tt" or not 512 <= size <= 4096:
                continue
            last = offset + size - 1
            inside = lambda at: offset <= at <= last  # noqa: E731
            into = [r for r in self.refs_into(offset, last) if not inside(r[0])]
            out = [r for r in self.references if inside(r[0]) and not inside(r[2])]
            relative_out = sum(1 for r in out if r[1] in ("pc", "branch"))
            key = (relative_out > 0, len(into) >= 2 and len(out) > 0, len(into), size)
            if into and out and (best is None or key > best[0]):
                best = (key, offset, size, name)
        _, offset, size, name = best
        return offset, offset + size - 1, f"routine {name} ({size} bytes)"


# --- One move ---------------------------------------------------------------

def repoint(find, subject, first, last, dest, extra, out_base):
    prog = subject.prog
    args = [find, "repoint", subject.image_path, f"{first:X}-{last:X}", f"{dest:X}",
            "--base", f"{prog.base:X}", "--format", "csv"] + extra
    if not subject.name.startswith("rom_"):
        args += ["--entries", os.path.join(os.path.dirname(subject.image_path),
                                           subject.name + ".functions")]
    result = run(args + ["--patch", out_base + ".ips"])
    bps = run(args + ["--patch", out_base + ".bps"])
    return result, bps


def free_dest(find, subject, length):
    """An even place in free space that takes the block, else past the end."""
    listing = run([find, "free", subject.image_path, "--base", f"{subject.prog.base:X}",
                   "--min", f"{length + 16:X}", "--format", "csv"])
    for row in csv.DictReader(listing.stdout.splitlines()):
        return (int(row["start"], 16) + 15) & ~15, "free space"
    return (max(len(subject.image), subject.end) + 0xFF) & ~0xFF, "past the end and .bss"


def judge(subject, first, last, dest, plan_rows, new):
    prog, old, base = subject.prog, subject.image, subject.prog.base
    length = last - first + 1
    delta = dest - first
    moved = lambda at: at + delta if first <= at <= last else at  # noqa: E731
    # What the image must be apart from the references' fields and the header.
    expected = bytearray(old) + bytearray(max(0, dest + length - len(old)))
    expected[len(old):] = b"\xFF" * (len(expected) - len(old))
    expected[first:last + 1] = b"\xFF" * length
    expected[dest:dest + length] = old[first:last + 1]
    allowed = set()
    into = subject.refs_into(first, last)
    correct = 0
    for r in into:
        field = subject.fields[r]
        allowed.update(field_bytes(field, moved(r[0])))
        if moved(r[0]) + 1 < len(new) and leads_to(new, base, field, moved(r[0])) == r[2] + delta:
            correct += 1
    out = [r for r in subject.references if first <= r[0] <= last and not first <= r[2] <= last]
    out_ok = 0
    for r in out:
        field = subject.fields[r]
        allowed.update(field_bytes(field, moved(r[0])))
        if leads_to(new, base, field, moved(r[0])) == r[2]:
            out_ok += 1
    if old[0x100:0x104] == b"SEGA":
        allowed.update((MD_CHECKSUM_AT, MD_CHECKSUM_AT + 1, 0x1A4, 0x1A5, 0x1A6, 0x1A7))
    unexpected = sum(1 for i in range(max(len(new), len(expected)))
                     if i >= len(new) or i >= len(expected) or
                     (new[i] != expected[i] and i not in allowed))
    lines = [row for row in plan_rows if row["kind"] != "checksum"]
    key = lambda row: (int(row["at"]), row["kind"], int(row["old_target"]))  # noqa: E731
    chance = [row for row in lines if key(row) not in subject.truth]
    rewritten_true = sum(1 for row in lines
                         if row["status"] == "ок" and key(row) in subject.truth
                         and first <= int(row["old_target"]) <= last)
    # A line that moves with the block unchanged writes nothing, even where
    # another reference's field shares its bytes.
    chance_rewritten = [row for row in chance
                        if row["status"] == "ок" and row["before"] != row["after"]
                        and not row["reason"].startswith("внутри блока")]
    checksum = "—"
    if old[0x100:0x104] == b"SEGA":
        checksum = "yes" if be16(new, MD_CHECKSUM_AT) == md_checksum(new) else "NO"
    return {
        "true refs into block": len(into),
        "rewritten": rewritten_true,
        "correct": correct,
        "refs out of block (still right)": f"{len(out)} ({out_ok})",
        "chance refs listed": len(chance),
        "chance rewritten": len(chance_rewritten),
        "unexpected bytes changed": unexpected,
        "checksum ok": checksum,
        "_wrong": [r for r in into if leads_to(new, base, subject.fields[r], moved(r[0]))
                   != r[2] + delta] if len(new) >= dest + length else into,
        "_chance_rewritten": chance_rewritten,
    }


def refusal_of(subject, stderr, plan_rows):
    """The verdict, and the lines that refused the run by status and reason,
    with how many of them are true references."""
    verdict = stderr.strip().splitlines()[-1] if stderr.strip() else ""
    counts = {}
    for r in plan_rows:
        if r["status"] in ("не уверен", "нельзя"):
            key = (r["status"], r["reason"].split(";")[0])
            true = (int(r["at"]), r["kind"], int(r["old_target"])) in subject.truth
            n, t = counts.get(key, (0, 0))
            counts[key] = (n + 1, t + true)
    why = "; ".join(f"{s} «{reason}» {n} (true {t})" for (s, reason), (n, t) in sorted(counts.items()))
    return f"{verdict}" + (f" — {why}" if why else "")


def measure(find, work, name):
    subject = Subject(work, name)
    if not name.startswith("rom_"):
        with open(os.path.join(work, name + ".functions"), "w") as f:
            f.write("".join(f"{a:X} {n}\n" for a, n in subject.functions))
    rows = []
    debug = os.environ.get("REPOINT_DEBUG")
    for choose in (subject.strings_block, subject.table_block, subject.routine_block):
        first, last, what = choose()
        length = last - first + 1
        dest, where = free_dest(find, subject, length)
        # As it stands; where that is refused, leaving the unsure ones; where
        # that leaves true ones behind, taking every one in data too, with
        # and without the self-relative kinds (any word in data leads
        # somewhere within 64 KiB after it).
        for extra in ([], ["--skip-unsure", "--force"],
                      ["--where", "code,table,data", "--skip-unsure", "--force"],
                      ["--kinds", "abs32,absw,pc,branch", "--where", "code,table,data",
                       "--skip-unsure", "--force"]):
            out_base = os.path.join(work, f"{name}_{first:X}")
            result, bps = repoint(find, subject, first, last, dest, extra, out_base)
            plan_rows = list(csv.DictReader(result.stdout.splitlines()))
            row = {"program": name, "block": f"{what}, {first:X}-{last:X} to {dest:X} ({where})",
                   "options": " ".join(extra) or "(none)"}
            rows.append(row)
            if result.returncode != 0 or bps.returncode != 0:
                row["written"] = "refused: " + refusal_of(subject, result.stderr, plan_rows)
                if debug:
                    for r in plan_rows:
                        true = (int(r["at"]), r["kind"], int(r["old_target"])) in subject.truth
                        if r["status"] in ("не уверен", "нельзя") and true:
                            print(f"  {name} {first:X}: refused on a true one: {r}",
                                  file=sys.stderr)
                continue
            with open(out_base + ".ips", "rb") as f:
                new = apply_ips(subject.image, f.read())
            with open(out_base + ".bps", "rb") as f:
                same = apply_bps(subject.image, f.read()) == new
            row.update(judge(subject, first, last, dest, plan_rows, new))
            row["written"] = "yes, IPS = BPS" if same else "yes, IPS ≠ BPS"
            if debug:
                for r in row["_wrong"]:
                    print(f"  {name}: not at new place: {r[0]:X} {r[1]} {r[2]:X}", file=sys.stderr)
                for r in row["_chance_rewritten"]:
                    print(f"  {name}: chance rewritten: {r}", file=sys.stderr)
            if row["correct"] == row["true refs into block"] and "--where" not in extra:
                break
    return rows


COLUMNS = ["program", "block", "options", "written", "true refs into block", "rewritten",
           "correct", "refs out of block (still right)", "chance refs listed",
           "chance rewritten", "unexpected bytes changed", "checksum ok"]


def main():
    find, work, names = sys.argv[1], sys.argv[2], sys.argv[3:]
    print("| " + " | ".join(COLUMNS) + " |")
    print("|" + "|".join("---" for _ in COLUMNS) + "|")
    for name in names:
        for row in measure(find, work, name):
            print("| " + " | ".join(str(row.get(c, "")) for c in COLUMNS) + " |", flush=True)


if __name__ == "__main__":
    main()
