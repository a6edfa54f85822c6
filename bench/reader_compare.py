#!/usr/bin/env python3
"""Measures the trajectory reader, bistabil-stats and numpy.loadtxt side by side on the largest trajectories the reader takes.

Two files of 16 M values in the program's layout are written to a temporary folder: 16384
generations of 1024 cells and 1024 of 16384. On each, reader_bench gives the reader's speed
from disk, reader_peak its peak resident memory (beside that of a one-line file, the process's
floor), and whole runs of bistabil-stats and of numpy.loadtxt (with Debian's python3-numpy,
/usr/bin/python3) give their median wall time and peak memory. numpy's time is also given
without the interpreter's start and import, as loadtxt alone.

    bench/reader_compare.py [--build DIR] [--stats PATH] [--runs N] [--min-time SECONDS]
"""
import argparse
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

DEFAULT_BUILD = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "build",
                             "test")
NUMPY_PYTHON = "/usr/bin/python3"
LOADTXT = ("import sys, time, numpy\n"
           "start = time.perf_counter()\n"
           "numpy.loadtxt(sys.argv[1])\n"
           "print(time.perf_counter() - start)\n")


def write_run(path, generations, width):
    """A run from a random ring under the majority rule, each value and a space, then " \\n "."""
    rng = random.Random(11)
    row = [rng.randint(0, 1) for _ in range(width)]
    with open(path, "w") as f:
        for _ in range(generations):
            row = [row[i - 1] if row[i - 1] == row[(i + 1) % width] else row[i]
                   for i in range(width)]
            f.write("".join("1 " if c else "0 " for c in row) + " \n ")


def wall(command):
    """Seconds of one whole run, its output discarded."""
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def peak_kib(command):
    """Peak resident memory of one run, by GNU time: a process started from this interpreter
    would count the interpreter's own pages, which outlive exec in the kernel's maximum."""
    run = subprocess.run(["/usr/bin/time", "-f", "%M"] + command, check=True,
                         stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(run.stderr.split()[-1])


def main():
    parser = argparse.ArgumentParser(description=" ".join(__doc__.split("\n\n")[0].split()),
                                     formatter_class=argparse.ArgumentDefaultsHelpFormatter)
    parser.add_argument("--build", default=os.path.normpath(DEFAULT_BUILD),
                        help="the build directory")
    parser.add_argument("--stats", help="the bistabil-stats to time (default: the build's)")
    parser.add_argument("--runs", type=int, default=11, help="runs of each whole program")
    parser.add_argument("--min-time", type=float, default=1,
                        help="seconds reader_bench measures each file for, at least")
    args = parser.parse_args()

    build = os.path.abspath(args.build)
    bench = os.path.join(build, "bench", "reader_bench")
    peak = os.path.join(build, "bench", "reader_peak")
    stats = args.stats or os.path.join(build, "bistabil-stats")
    for path in (bench, peak, stats):
        if not os.access(path, os.X_OK):
            sys.exit(f"reader_compare.py: {path} is not built (cmake --build --preset test)")
    if not os.access("/usr/bin/time", os.X_OK):
        sys.exit("reader_compare.py: needs GNU time (tools/install-deps --ci installs it)")
    if subprocess.run([NUMPY_PYTHON, "-c", "import numpy"], capture_output=True).returncode:
        sys.exit(f"reader_compare.py: {NUMPY_PYTHON} has no numpy (tools/install-deps --ci "
                 "installs it)")

    with tempfile.TemporaryDirectory(prefix="bistabil-reader-") as workdir:
        files = {"16384x1024": os.path.join(workdir, "long.txt"),
                 "1024x16384": os.path.join(workdir, "wide.txt")}
        write_run(files["16384x1024"], 16384, 1024)
        write_run(files["1024x16384"], 1024, 16384)
        one_line = os.path.join(workdir, "one-line.txt")
        with open(one_line, "w") as f:
            f.write("0 1\n")

        reader = subprocess.run([bench, f"--benchmark_min_time={args.min_time}"]
                                + list(files.values()),
                                check=True, capture_output=True, text=True).stdout
        floor = peak_kib([peak, one_line])
        print(f"{'file':12} {'bytes':>10} {'reader peak':>12} {'over floor':>11}"
              f" {'stats wall':>11} {'stats peak':>11} {'loadtxt run':>12} {'loadtxt alone':>14}"
              f" {'loadtxt peak':>13} {'loadtxt / stats':>16}")
        for name, path in files.items():
            rss = peak_kib([peak, path])
            stats_wall = statistics.median(wall([stats, path]) for _ in range(args.runs))
            stats_peak = peak_kib([stats, path])
            numpy_runs = []
            for _ in range(max(3, args.runs // 3)):
                start = time.perf_counter()
                child = subprocess.run([NUMPY_PYTHON, "-c", LOADTXT, path], check=True,
                                       capture_output=True, text=True)
                numpy_runs.append((time.perf_counter() - start, float(child.stdout)))
            numpy_wall = statistics.median(w for w, _ in numpy_runs)
            numpy_alone = statistics.median(a for _, a in numpy_runs)
            numpy_peak = peak_kib([NUMPY_PYTHON, "-c", LOADTXT, path])
            print(f"{name:12} {os.path.getsize(path):10d} {rss:9d} KiB {rss - floor:7d} KiB"
                  f" {stats_wall * 1e3:8.1f} ms {stats_peak:7d} KiB {numpy_wall * 1e3:9.1f} ms"
                  f" {numpy_alone * 1e3:11.1f} ms {numpy_peak:9d} KiB"
                  f" {numpy_alone / stats_wall:15.1f}x")
        print(f"(one-line file: reader peak {floor} KiB; {args.runs} runs of bistabil-stats)")
        print(reader.strip())


if __name__ == "__main__":
    main()
