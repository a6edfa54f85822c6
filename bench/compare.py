#!/usr/bin/env python3
"""Times bistabil against the floor as whole processes, side by side, and counts the
instructions of one run of each with callgrind.

Wall time on a shared machine drifts by tens of percent within seconds, so hyperfine times
the two in short alternating blocks, and the medians are taken over all the runs: both
programs see the same drift. Instructions, counted by callgrind, repeat exactly.

    bench/compare.py [--build DIR] [--blocks N] [--runs-per-block N]
"""
import argparse
import json
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile


def wall_times(programs, blocks, runs_per_block, workdir):
    times = {name: [] for name in programs}
    for block in range(blocks):
        order = list(programs) if block % 2 == 0 else list(reversed(programs))
        report = os.path.join(workdir, "block.json")
        command = ["hyperfine", "--shell=none", "--style", "none", "--warmup", "5",
                   "--runs", str(runs_per_block), "--export-json", report]
        for name in order:
            command += ["--command-name", name, programs[name]]
        run = subprocess.run(command, cwd=workdir, capture_output=True, text=True)
        if run.returncode != 0:  # its warnings about outliers are expected here; errors are not
            sys.exit("compare.py: hyperfine failed:\n" + run.stderr)
        with open(report) as f:
            for result in json.load(f)["results"]:
                times[result["command"]] += result["times"]
    return times


def instructions(program, workdir):
    run = subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null",
                          program], cwd=workdir, check=True, capture_output=True, text=True)
    match = re.search(r"Collected : (\d+)", run.stderr)
    if not match:
        sys.exit("compare.py: no instruction count in callgrind's output:\n" + run.stderr)
    return int(match.group(1))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build", default="build/default", help="the build directory")
    parser.add_argument("--blocks", type=int, default=20, help="alternating blocks of runs")
    parser.add_argument("--runs-per-block", type=int, default=25, help="runs of each per block")
    args = parser.parse_args()

    for tool in ("hyperfine", "valgrind"):
        if shutil.which(tool) is None:
            sys.exit(f"compare.py: needs {tool} (apt-get install {tool})")
    build = os.path.abspath(args.build)
    programs = {"floor": os.path.join(build, "bench", "bistabil-floor"),
                "bistabil": os.path.join(build, "bistabil")}

    with tempfile.TemporaryDirectory(prefix="bistabil-compare-") as workdir:  # FILE.txt lands here
        times = wall_times(programs, args.blocks, args.runs_per_block, workdir)
        counts = {name: instructions(path, workdir) for name, path in programs.items()}

    median = {name: statistics.median(samples) for name, samples in times.items()}
    runs = len(times["floor"])
    print(f"{'':10} {'median wall':>12} {'instructions':>14}   ({runs} runs each)")
    for name in programs:
        print(f"{name:10} {median[name] * 1e6:9.0f} us {counts[name]:14d}")
    print(f"{'ratio':10} {median['bistabil'] / median['floor']:12.2f} "
          f"{counts['bistabil'] / counts['floor']:14.2f}")


if __name__ == "__main__":
    main()
