#!/usr/bin/env python3
"""The code analysis's goals table, from images that analysis_goals.sh built.

Usage: goals.py CORVALIS_FIND WORK_DIR

For each linked program NAME.elf / NAME.bin in WORK_DIR, the truth is read
from the linker's relocations (readelf -r) and from objdump -d; then
`corvalis-find refs` lists every reference to every offset of the image,
with the program's global functions as --entries, and `corvalis-find map`
finds the code of the ROMs from their vector table alone.
"""
import csv
import glob
import json
import os
import re
import subprocess
import sys

csv.field_size_limit(1 << 24)

BRANCH = re.compile(r"^(b(ra|sr|hi|ls|cc|cs|ne|eq|vc|vs|pl|mi|ge|lt|gt|le|hs|lo)[sw]?|db\w+)$")
HEX = r"(?:0x)?([0-9a-f]+)"
BARE = re.compile(r"^" + HEX + r"(?: <[^>]*>)?$")
PC = re.compile(r"%pc@\(" + HEX)


def run(args, **kw):
    return subprocess.run(args, check=False, capture_output=True, text=True, **kw)


def split_operands(text):
    """Top-level comma-separated operands of objdump's text."""
    out, depth, cur = [], 0, ""
    for c in text:
        if c in "(<":
            depth += 1
        elif c in ")>":
            depth -= 1
        if c == "," and depth == 0:
            out.append(cur.strip())
            cur = ""
        else:
            cur += c
    if cur.strip():
        out.append(cur.strip())
    return out


class Program:
    def __init__(self, elf, image):
        self.elf = elf
        self.size = os.path.getsize(image)
        symbols = {}
        for line in run(["m68k-linux-gnu-nm", elf]).stdout.splitlines():
            parts = line.split()
            if len(parts) == 3:
                symbols.setdefault(parts[2], int(parts[0], 16))
        self.sections = []
        for line in run(["m68k-linux-gnu-readelf", "-SW", elf]).stdout.splitlines():
            m = re.match(r"\s*\[\s*\d+\]\s+(\S+)\s+(\S+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)", line)
            if m and m.group(2) == "PROGBITS" and int(m.group(3), 16) != 0 or (
                    m and m.group(1) == ".vectors"):
                self.sections.append((m.group(1), int(m.group(3), 16), int(m.group(4), 16)))
        self.base = min(addr for _, addr, size in self.sections if size > 0)
        self.globals = sorted(
            int(l.split()[0], 16)
            for l in run(["m68k-linux-gnu-nm", "--defined-only", "-g", elf]).stdout.splitlines()
            if l.split()[1] == "T")
        self.tables = []  # [start, end) offsets of switch tables among code
        for name, addr in symbols.items():
            if name.startswith("__corv_tbl_"):
                length = symbols["__corv_tbllen_" + name[len("__corv_tbl_"):]]
                self.tables.append((addr - self.base, addr - self.base + length))
        self.in_table = bytearray(self.size + 4)
        for start, end in self.tables:
            for o in range(start, end):
                self.in_table[o] = 1
        self.relocs = {}  # offset -> target offset (absolute longs the linker wrote)
        self.reloc_in_text = set()
        section = ""
        for line in run(["m68k-linux-gnu-readelf", "-rW", elf]).stdout.splitlines():
            m = re.match(r"Relocation section '\.rela(\S*)'", line)
            if m:
                section = m.group(1)
                continue
            parts = line.split()
            if len(parts) >= 5 and parts[2] == "R_68K_32":
                value = int(parts[3], 16)
                addend = int(parts[-1], 16) if parts[-2] == "+" else (
                    -int(parts[-1], 16) if parts[-2] == "-" else 0)
                at = int(parts[0], 16) - self.base
                self.relocs[at] = (value + addend - self.base) & 0xFFFFFFFF
                if section.startswith(".text"):
                    self.reloc_in_text.add(at)
        self.read_code()

    def read_code(self):
        """Instructions by objdump, outside the switch tables and the nop fill
        between sections."""
        self.code = bytearray(self.size + 4)
        self.insn_refs = set()  # (at, kind, target) of true references in code
        self.aside = set()      # (at, kind): immediates and PEA/LEA #.W that are plain numbers
        lines = run(["m68k-linux-gnu-objdump", "-d", "-m", "m68k:68000", "--insn-width=10",
                     self.elf]).stdout.splitlines()
        insns = []
        for line in lines:
            if re.match(r"^[0-9a-f]+ <.*>:$", line):
                if insns and insns[-1] and insns[-1][2] == "nop":
                    insns[-1] = None
                insns.append(None)
                continue
            m = re.match(r"^\s*([0-9a-f]+):\t([0-9a-f ]+?)\s*\t(\S+)\s*(.*)$", line)
            if m:
                raw = bytes.fromhex(m.group(2).replace(" ", ""))
                insns.append((int(m.group(1), 16) - self.base, raw, m.group(3), m.group(4)))
        for insn in insns:
            if insn is None:
                continue
            at, raw, mnemonic, text = insn
            if self.in_table[at]:
                continue
            for o in range(at, at + len(raw)):
                self.code[o] = 1
            self.classify(at, raw, mnemonic, text)

    def classify(self, at, raw, mnemonic, text):
        if mnemonic.startswith("."):  # a word objdump could not decode
            return
        ops = split_operands(text)
        relocated = [k for k in range(2, len(raw), 2) if at + k in self.relocs]
        for k in relocated:
            self.insn_refs.add((at + k, "abs32", self.relocs[at + k]))
        if "#" in text:
            for k in range(2, len(raw) - 2, 2):
                if at + k not in self.relocs:
                    self.aside.add((at + k, "abs32"))
                    self.aside.add((at + k, "disp32"))
        if BRANCH.match(mnemonic):
            target = int(re.search(HEX + r"(?: <[^>]*>)?$", ops[-1]).group(1), 16) - self.base
            # A word branch's displacement word is also a disp16 value to its
            # target, but refs folds it into the branch's line.
            self.insn_refs.add((at, "branch", target))
            return
        m = PC.search(text)
        if m:
            target = int(m.group(1), 16) - self.base
            # Its displacement word, a disp16 value to the same target, is
            # folded into this line by refs, as with a branch.
            self.insn_refs.add((at, "pc", target))
        for op in ops:
            b = BARE.match(op)
            if b and not relocated:
                target = (int(b.group(1), 16) - self.base) & 0xFFFFFFFF
                if mnemonic in ("pea", "peal", "lea", "leal"):
                    self.aside.add((at, "absw"))
                else:
                    self.insn_refs.add((at, "absw", target))

    def data_refs(self):
        return {(at, "abs32", t) for at, t in self.relocs.items()
                if at not in self.reloc_in_text}


def percent(part, whole):
    return "—" if whole == 0 else f"{100.0 * part / whole:.2f}"


def evaluate(find, work, name):
    prog = Program(os.path.join(work, name + ".elf"), os.path.join(work, name + ".bin"))
    image = os.path.join(work, name + ".bin")
    with open(image, "rb") as f:
        data = f.read()
    entries = os.path.join(work, name + ".entries")
    with open(entries, "w") as f:
        f.write("".join(f"{a:X}\n" for a in prog.globals))
    listing = run([find, "refs", image, f"0-{prog.size - 1:X}", "--base", f"{prog.base:X}",
                   "--entries", entries, "--format", "csv"])
    ours = {}
    for row in csv.DictReader(listing.stdout.splitlines()):
        ours[(int(row["at"]), row["kind"], int(row["target"]))] = (row["where"], row["sure"] == "true")
    truth_code = {r for r in prog.insn_refs if 0 <= r[2] < prog.size}
    truth_data = {r for r in prog.data_refs() if 0 <= r[2] < prog.size}
    truth_table = set()
    for start, end in prog.tables:
        value = int.from_bytes(data[start:start + 2], "big", signed=True)
        if value >= 0:  # disp16 reads forward only
            truth_table.add((start, "disp16", start + value))
    truth = truth_code | truth_data | truth_table
    code_listed = {r for r, (w, _) in ours.items() if w == "code"}
    aside = {r for r in code_listed if (r[0], r[1]) in prog.aside and r not in truth}
    sure = {r for r, (_, s) in ours.items() if s}
    abs32_out = {r for r, (w, s) in ours.items() if s and r[1] == "abs32" and w != "code"}
    row = {
        "program": name,
        "seeds": len(prog.globals),
        "true refs": len(truth),
        "code recall": percent(len(truth_code & code_listed), len(truth_code)),
        "code precision": percent(len((code_listed - aside) & truth), len(code_listed - aside)),
        "sure precision": percent(len(sure & truth), len(sure)),
        "sure abs32 outside code": percent(len(abs32_out & truth), len(abs32_out)),
        "true in inside": sum(1 for r in truth if ours.get(r, ("",))[0] == "inside"),
        "data ptrs as code/inside": sum(1 for r in truth_data
                                        if ours.get(r, ("",))[0] in ("code", "inside")),
        "listing recall": percent(len(truth & set(ours)), len(truth)),
    }
    if os.environ.get("GOALS_DEBUG"):
        def show(title, refs):
            print(f"{name}: {title}: {len(refs)}", file=sys.stderr)
            for r in sorted(refs)[:15]:
                print(f"  {r[0]:X} {r[1]} {r[2]:X} {ours.get(r)}", file=sys.stderr)
        show("true code refs not code", truth_code - code_listed)
        show("code refs not true", (code_listed - aside) - truth)
        show("sure not true", sure - truth)
        show("true refs inside", {r for r in truth if ours.get(r, ("",))[0] == "inside"})
        show("true data refs as code/inside",
             {r for r in truth_data if ours.get(r, ("",))[0] in ("code", "inside")})
    if name.startswith("rom_"):
        regions = [json.loads(l) for l in run([find, "map", image, "--base", f"{prog.base:X}",
                                                "--format", "jsonl"]).stdout.splitlines()]
        reached = bytearray(prog.size + 4)
        for r in regions:
            if r["kind"] == "code":
                for o in range(r["start"], r["end"] + 1):
                    reached[o] = 1
        code_bytes = sum(prog.code[:prog.size])
        hit = sum(1 for o in range(prog.size) if prog.code[o] and reached[o])
        false = sum(1 for o in range(prog.size) if reached[o] and not prog.code[o])
        row["vectors: code reached"] = percent(hit, code_bytes)
        row["vectors: non-code called code"] = percent(false, prog.size - code_bytes)
    return row


def main():
    find, work = sys.argv[1], sys.argv[2]
    names = sorted(os.path.basename(p)[:-4] for p in glob.glob(os.path.join(work, "*.elf")))
    rows = [evaluate(find, work, n) for n in names]
    columns = list(rows[0].keys()) + [c for c in ("vectors: code reached",
                                                  "vectors: non-code called code")
                                       if c not in rows[0]]
    print("| " + " | ".join(columns) + " |")
    print("|" + "|".join("---" for _ in columns) + "|")
    for row in rows:
        print("| " + " | ".join(str(row.get(c, "")) for c in columns) + " |")


if __name__ == "__main__":
    main()
