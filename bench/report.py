#!/usr/bin/env python3
"""Prints Corvalis's performance figures as Markdown tables.

Usage: report.py BUILD_DIR [--quick]
BUILD_DIR holds the release build of corvalis-find and the benchmarks.
"""
import json
import math
import os
import statistics
import subprocess
import sys
import tempfile
import time

MIB = 1 << 20
SEARCHES = ["disp16", "disp32", "call", "up16", "up32", "down16", "down32"]


def bench(binary, pattern, repetitions):
    args = [binary, f"--benchmark_filter={pattern}", "--benchmark_format=json",
            f"--benchmark_repetitions={repetitions}"]
    if repetitions > 1:
        args.append("--benchmark_report_aggregates_only=true")
    out = subprocess.run(args, capture_output=True, text=True, check=True).stdout
    times = {}
    for b in json.loads(out)["benchmarks"]:
        if repetitions > 1 and b.get("aggregate_name") != "median":
            continue
        name = b["run_name"].split("/iterations:")[0]
        times[name] = b["real_time"]  # milliseconds
    return times


def worst_case(search, size):
    """Target, depth and reach that make a search work hardest."""
    if search == "disp32":
        return size - 4, 0, 0
    if search in ("down16", "down32"):
        return size // 2, size - size // 2, 0x7FFFFFFF
    return size, size, 0x7FFFFFFF


def timed(args, stdout=subprocess.DEVNULL):
    """Wall time in ms and peak memory in bytes of one process.

    GNU time reads the peak: a child started from this script by vfork would
    inherit the script's own high-water mark in its rusage."""
    with tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        subprocess.run(["/usr/bin/time", "-f", "%M", *args], stdout=stdout, stderr=err)
        elapsed = (time.perf_counter() - start) * 1000
        err.seek(0)
        peak_kib = int(err.read().decode().strip().splitlines()[-1])
    return elapsed, peak_kib * 1024


def median_run(args, runs, stdout_path=None):
    times, peaks = [], []
    for _ in range(runs):
        if stdout_path:
            with open(stdout_path, "wb") as out:
                t, peak = timed(args, out)
        else:
            t, peak = timed(args)
        times.append(t)
        peaks.append(peak)
    return statistics.median(times), max(peaks)


def write_image(path, size, fill):
    with open(path, "wb") as f:
        f.write(fill(size))


def up32_dense(size):
    """00 + the distance to the end of the image, every 4 bytes: up32 from
    the end finds about a million entries."""
    image = bytearray(size)
    for e in range(size - 4, max(size - 0x3FFFFF, 0) - 1, -4):
        image[e + 1:e + 4] = (size - e).to_bytes(3, "big")
    return bytes(image)


def main():
    build = sys.argv[1]
    quick = "--quick" in sys.argv
    reps = 1 if quick else 5
    find = os.path.join(build, "src/app/corvalis-find")
    scan_bench = os.path.join(build, "bench/corvalis_scan_bench")
    literal_bench = os.path.join(build, "bench/corvalis_literal_bench")

    print("## 1. Scan time on 64 MiB, worst case (median, ms; goal <= 50)\n")
    scans = bench(scan_bench, "^scan/.*/64$", reps)
    print("| search | random | zeros | dense |")
    print("|---|---:|---:|---:|")
    for s in SEARCHES:
        cells = [f"{scans[f'scan/{s}/{k}/64']:.2f}" for k in ("random", "zeros", "dense")]
        print(f"| {s} | " + " | ".join(cells) + " |")

    print("\n## 3. Growth: scan time on dense images (median, ms)\n")
    print("Each search reaches a bounded stretch of the image (0xFFFF bytes for the 16-bit")
    print("searches and the call search, 0x400000 for up32 and down32, 0xFFFFFF for disp32),")
    print("so its time grows with the image until that stretch is covered, then stays flat.\n")
    growth = bench(scan_bench, "^scan/.*/dense/", 1 if quick else 3)
    sizes = [1, 4, 16, 64, 256]
    print("| search | " + " | ".join(f"{m} MiB" for m in sizes) + " | 256 MiB ÷ 64 MiB |")
    print("|---|" + "---:|" * (len(sizes) + 1))
    for s in SEARCHES:
        row = [growth[f"scan/{s}/dense/{m}"] for m in sizes]
        print(f"| {s} | " + " | ".join(f"{t:.2f}" for t in row) + f" | {row[4] / row[3]:.2f} |")

    print("\n## 4. Whole runs beside the literal pass-by-pass searches (dense images, ms)\n")
    runs = bench(literal_bench, ".", 1)
    print("| search | literal, 64 MiB | product, 64 MiB | speed-up |")
    print("|---|---:|---:|---:|")
    for s in SEARCHES:
        product = runs[f"product/{s}/65536"]
        if f"literal/{s}/65536" in runs:
            literal = runs[f"literal/{s}/65536"]
            note = ""
        else:
            # Least-squares slope of log(time) over log(size), 32 to 128 KiB.
            xs = [math.log(k) for k in (32, 64, 128)]
            ys = [math.log(runs[f"literal/{s}/{k}"]) for k in (32, 64, 128)]
            mx, my = sum(xs) / 3, sum(ys) / 3
            exponent = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum(
                (x - mx) ** 2 for x in xs)
            literal = math.exp(my + exponent * (math.log(65536) - mx))
            note = f" (extrapolated from 32–128 KiB, growth ~size^{exponent:.2f})"
        print(f"| {s} | {literal:,.0f}{note} | {product:.1f} | {literal / product:,.0f}× |")

    with tempfile.TemporaryDirectory() as tmp:
        image = os.path.join(tmp, "random.bin")
        write_image(image, 64 * MIB, os.urandom)
        subprocess.run(["cat", image], stdout=subprocess.DEVNULL, check=True)
        cat_ms, _ = median_run(["cat", image], 11)

        print("\n## 2. Whole corvalis-find runs on 64 MiB of random bytes, in the page cache "
              f"(median ms; goal <= 2 × cat + 50 = {2 * cat_ms + 50:.0f})\n")
        print(f"`cat IMAGE > /dev/null`: {cat_ms:.1f} ms\n")
        print("| search | run (ms) | peak memory (MiB) | allowed: image + list + 32 MiB |")
        print("|---|---:|---:|---:|")
        listing = os.path.join(tmp, "list.txt")
        for s in SEARCHES:
            target, depth, reach = worst_case(s, 64 * MIB)
            args = [find, s, image, f"{target:X}", "--depth", str(depth), "--reach", f"{reach:X}"]
            ms, peak = median_run(args, 5 if not quick else 1, listing)
            allowed = 64 * MIB + os.path.getsize(listing) + 32 * MIB
            print(f"| {s} | {ms:.1f} | {peak / MIB:.1f} | {allowed / MIB:.1f} |")

        dense = os.path.join(tmp, "up32.bin")
        write_image(dense, 64 * MIB, up32_dense)
        size = 64 * MIB
        args = [find, "up32", dense, f"{size:X}", "--depth", str(size)]
        ms, peak = median_run(args, 3 if not quick else 1, listing)
        with open(listing, "rb") as f:
            lines = f.read().count(b"\n") - 1
        allowed = size + os.path.getsize(listing) + 32 * MIB
        print("\n## 5, 6. A long list: corvalis-find printing it whole (goal < 1 s for 1 000 000 lines)\n")
        print("| lines | run (ms) | list (MiB) | peak memory (MiB) | allowed (MiB) |")
        print("|---:|---:|---:|---:|---:|")
        print(f"| {lines:,} | {ms:.0f} | {os.path.getsize(listing) / MIB:.1f} | "
              f"{peak / MIB:.1f} | {allowed / MIB:.1f} |")


if __name__ == "__main__":
    main()
