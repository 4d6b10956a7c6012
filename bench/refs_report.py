#!/usr/bin/env python3
"""Prints the reference search's performance figures as Markdown tables.

Usage: refs_report.py BUILD_DIR [--quick] [--threads N]
Whole `corvalis-find refs` runs in the page cache, the default kinds,
output to a file, against `cat IMAGE > /dev/null`, on two 64 MiB images:
random bytes (the worst case: about every even offset decodes as some
instruction) and a realistic one (68000 code from m68k-linux-gnu-gcc,
pointer tables and text, tiled); growth with the image; objdump + grep for
the PC-relative references to one target; and peak memory by GNU time.
--threads N runs corvalis-find on N threads (CORVALIS_THREADS), to show a
smaller machine's figures; by default it takes one per core.
"""
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20
ALL_KINDS = "abs32,absw,pc,branch,disp16,disp32"  # the default kinds: all but abs24


def timed(args, stdout=subprocess.DEVNULL, shell=False):
    """Wall time in ms and peak memory in bytes of one process."""
    with tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        cmd = ["/usr/bin/time", "-f", "%M"] + (["sh", "-c", args] if shell else args)
        subprocess.run(cmd, stdout=stdout, stderr=err)
        elapsed = (time.perf_counter() - start) * 1000
        err.seek(0)
        peak_kib = int(err.read().decode().strip().splitlines()[-1])
    return elapsed, peak_kib * 1024


def median(args, runs, shell=False):
    results = [timed(args, shell=shell) for _ in range(runs)]
    return statistics.median(r[0] for r in results), max(r[1] for r in results)


def make_image(path, size, seed=1):
    rng = random.Random(seed)
    with open(path, "wb") as f:
        left = size
        while left:
            n = min(left, 4 * MIB)
            f.write(rng.randbytes(n))
            left -= n


def make_realistic_image(path, size, tmp):
    """68000 code of our own C fixture at several optimisation levels, tables
    of big-endian pointers into the image, and text, in a 1 MiB unit tiled."""
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    source = os.path.join(root, "tests/refs/fixtures/sample.c")
    code = b""
    for level in ["-O0", "-O1", "-O2", "-Os"]:
        obj = os.path.join(tmp, "sample%s.o" % level)
        raw = obj + ".bin"
        subprocess.run(["m68k-linux-gnu-gcc", "-m68000", level, "-c", source, "-o", obj], check=True)
        subprocess.run(["m68k-linux-gnu-objcopy", "-O", "binary", "-j", ".text", obj, raw],
                       check=True)
        with open(raw, "rb") as f:
            code += f.read()
    with open(os.path.join(root, "README.md"), "rb") as f:
        text = f.read()
    rng = random.Random(3)
    unit = bytearray()
    while len(unit) < MIB:
        unit += code * 8
        for _ in range(1024):  # a pointer table: even offsets anywhere in the image
            unit += (rng.randrange(0, size, 2)).to_bytes(4, "big")
        unit += text
        if len(unit) % 2:
            unit += b"\0"
    unit = bytes(unit[:MIB])
    with open(path, "wb") as f:
        for _ in range(size // MIB):
            f.write(unit)


def run_usage(args, out=None):
    """Wall ms, CPU ms (user + sys) and peak bytes of one process, its output
    into the file `out`, or dropped.
    The peak comes from GNU time: a child this script spawns itself starts
    in this script's memory, and its own peak would count all of that."""
    with tempfile.NamedTemporaryFile() as peak:
        start = time.perf_counter()
        sink = open(out, "wb") if out else subprocess.DEVNULL
        proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", peak.name] + args,
                                stdout=sink, stderr=subprocess.DEVNULL)
        _, _, usage = os.wait4(proc.pid, 0)
        if out:
            sink.close()
        wall = (time.perf_counter() - start) * 1000
        peak_kib = int(open(peak.name).read().strip().splitlines()[-1])
    return wall, (usage.ru_utime + usage.ru_stime) * 1000, peak_kib * 1024


def time_table(find, image, targets, runs, title):
    """Each run follows a `cat` of the same image, so both meet the same load;
    the goal per run is 2 × that cat + 50 ms + 100 ns per listed reference."""
    print("**%s, default kinds, whole runs** (median of %d pairs; load average %.1f)\n"
          % (title, runs, os.getloadavg()[0]))
    print("| run | time, ms | CPU (user+sys), ms | goal, ms | run / goal | peak MiB | references |")
    print("|---|---:|---:|---:|---:|---:|---:|")
    cases = [
        ("one target (1F3A0)", ["1F3A0"]),
        ("a 1 MiB range (100000-1FFFFF)", ["100000-1FFFFF"]),
        ("100 000 listed targets", ["--targets", targets]),
    ]
    cats = []
    for label, extra in cases:
        args = [find, "refs", image, *extra, "--kinds", ALL_KINDS]
        # The count is the last line on stderr; the analysis's line comes first.
        count_text = subprocess.run(args, capture_output=True, text=True).stderr.strip()
        count_text = count_text.split("\n")[-1]
        words = count_text.split()
        count = int(words[0]) if words and words[0].isdigit() else 0
        walls, cpus, ratios, peak = [], [], [], 0
        for _ in range(runs):
            cat_ms = run_usage(["cat", image])[0]
            cats.append(cat_ms)
            wall, cpu, rss = run_usage(args, os.path.join(os.path.dirname(image), "refs.out"))
            goal = 2 * cat_ms + 50 + count * 1e-4
            walls.append(wall)
            cpus.append(cpu)
            ratios.append(wall / goal)
            peak = max(peak, rss)
        goal = 2 * statistics.median(cats[-runs:]) + 50 + count * 1e-4
        print("| %s | %.0f | %.0f | %.0f | %.2f | %.1f | %s |"
              % (label, statistics.median(walls), statistics.median(cpus), goal,
                 statistics.median(ratios), peak / MIB, count_text))
    print("| `cat IMAGE > /dev/null` | %.0f | | | | | |" % statistics.median(cats))
    print()


def main():
    build = sys.argv[1]
    quick = "--quick" in sys.argv
    if "--threads" in sys.argv:
        os.environ["CORVALIS_THREADS"] = sys.argv[sys.argv.index("--threads") + 1]
    runs = 1 if quick else 5
    find = os.path.join(build, "src/app/corvalis-find")
    tmp = tempfile.mkdtemp(prefix="corvalis-refs-bench-")
    image = os.path.join(tmp, "rom64.bin")
    make_image(image, 64 * MIB)
    targets = os.path.join(tmp, "targets.txt")
    rng = random.Random(2)
    with open(targets, "w") as f:
        for t in sorted(rng.sample(range(64 * MIB), 100000)):
            f.write("%X\n" % t)

    asked = os.environ.get("CORVALIS_THREADS")
    print("Load average before: %.1f; %d cores; corvalis-find on %s\n"
          % (os.getloadavg()[0], os.cpu_count(),
             "%s threads" % asked if asked else "one thread per core"))
    time_table(find, image, targets, runs, "64 MiB of random bytes")
    realistic = os.path.join(tmp, "code64.bin")
    make_realistic_image(realistic, 64 * MIB, tmp)
    time_table(find, realistic, targets, runs, "64 MiB of 68000 code, pointer tables and text")
    os.remove(realistic)
    print("**Growth** (random images, one target, all kinds, ms)\n")
    sizes = [1, 4, 16, 64] if quick else [1, 4, 16, 64, 256]
    print("| image | " + " | ".join("%d MiB" % s for s in sizes) + " |")
    print("|---|" + "---:|" * len(sizes))
    row_refs, row_cat, row_peak = [], [], []
    for s in sizes:
        path = image if s == 64 else os.path.join(tmp, "rom%d.bin" % s)
        if s != 64:
            make_image(path, s * MIB, seed=s)
        ms, peak = median([find, "refs", path, "1F3A0", "--kinds", ALL_KINDS], runs)
        row_refs.append(ms)
        row_peak.append(peak / MIB - s)
        row_cat.append(median(["cat", path], runs)[0])
        if s != 64:
            os.remove(path)
    print("| corvalis-find refs | " + " | ".join("%.0f" % v for v in row_refs) + " |")
    print("| cat | " + " | ".join("%.0f" % v for v in row_cat) + " |")
    print("| peak memory beyond the image, MiB | "
          + " | ".join("%.0f" % v for v in row_peak) + " |")

    print("\n**Beside objdump** (64 MiB, PC-relative references to 1F3A0, ms)\n")
    elf_note = "objdump -D -b binary -m m68k:68000 IMAGE | grep -c '%pc@(1f3a0'"
    od_ms, od_peak = median(
        "m68k-linux-gnu-objdump -D -b binary -m m68k:68000 '%s' | grep -c '%%pc@(1f3a0' >/dev/null"
        % image, 1, shell=True)
    refs_ms, refs_peak = median([find, "refs", image, "1F3A0", "--kinds", "pc"], runs)
    print("| tool | time | peak MiB |")
    print("|---|---:|---:|")
    print("| `%s` | %.0f | %.1f |" % (elf_note, od_ms, od_peak / MIB))
    print("| `corvalis-find refs IMAGE 1F3A0 --kinds pc` | %.0f | %.1f |" % (refs_ms, refs_peak / MIB))
    print("| ratio | %.0f× | |" % (od_ms / refs_ms))
    for name in os.listdir(tmp):
        os.remove(os.path.join(tmp, name))
    os.rmdir(tmp)


if __name__ == "__main__":
    main()
