#!/usr/bin/env python3
"""Measures bistabil against its two floors as whole processes: wall time, instructions and calls on the trajectory file.

The floors write the same bytes under the same rule: bistabil-floor with plain POSIX calls, the
least any program can do, and bistabil-stream-floor with a bare std::ofstream per record, the
least the program's design allows. All three are linked alike, as the Debian package links them.

Wall time on a shared machine drifts by tens of percent within seconds, so hyperfine times the
three in short blocks in turn, each block in another order, and the medians are taken over all
the runs: all see the same drift. Instructions, counted by callgrind, and the calls on FILE.txt,
counted by strace, repeat exactly.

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

# The test preset's build directory, which has the benchmarks, wherever this is run from.
DEFAULT_BUILD = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, "build",
                             "test")


def wall_times(programs, blocks, runs_per_block, workdir):
    names = list(programs)
    times = {name: [] for name in names}
    for block in range(blocks):
        order = names[block % len(names):] + names[:block % len(names)]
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


def file_calls(program, workdir):
    """The system calls one run makes on FILE.txt, by name or by descriptor."""
    summary = os.path.join(workdir, "strace.txt")
    subprocess.run(["strace", "-f", "-c", "-o", summary, "-P", "FILE.txt",
                    "-P", os.path.join(workdir, "FILE.txt"), program],
                   cwd=workdir, check=True, capture_output=True)
    with open(summary) as f:
        for line in f:
            fields = line.split()  # % time, seconds, usecs/call, calls, [errors,] "total"
            if fields and fields[-1] == "total":
                return int(fields[3])
    sys.exit(f"compare.py: no total in strace's summary of {program}")


def main():
    parser = argparse.ArgumentParser(description=" ".join(__doc__.split("\n\n")[0].split()),
                                     formatter_class=argparse.ArgumentDefaultsHelpFormatter)
    parser.add_argument("--build", default=os.path.normpath(DEFAULT_BUILD),
                        help="the build directory")
    parser.add_argument("--blocks", type=int, default=20, help="blocks of runs")
    parser.add_argument("--runs-per-block", type=int, default=25, help="runs of each per block")
    args = parser.parse_args()

    for tool in ("hyperfine", "valgrind", "strace"):
        if shutil.which(tool) is None:
            sys.exit(f"compare.py: needs {tool} (tools/install-deps --ci installs it)")
    build = os.path.abspath(args.build)
    programs = {"floor": os.path.join(build, "bench", "bistabil-floor"),
                "stream": os.path.join(build, "bench", "bistabil-stream-floor"),
                "bistabil": os.path.join(build, "bistabil")}
    for path in programs.values():
        if not os.access(path, os.X_OK):
            sys.exit(f"compare.py: {path} is not built (cmake --build --preset test)")

    with tempfile.TemporaryDirectory(prefix="bistabil-compare-") as workdir:  # FILE.txt lands here
        times = wall_times(programs, args.blocks, args.runs_per_block, workdir)
        counts = {name: instructions(path, workdir) for name, path in programs.items()}
        calls = {name: file_calls(path, workdir) for name, path in programs.items()}

    median = {name: statistics.median(samples) for name, samples in times.items()}
    runs = len(times["floor"])
    print(f"{'':18} {'median wall':>12} {'instructions':>13} {'file calls':>11}"
          f"   ({runs} runs each)")
    for name in programs:
        print(f"{name:18} {median[name] * 1e6:9.0f} us {counts[name]:13d} {calls[name]:11d}")
    for floor in ("floor", "stream"):
        print(f"{'bistabil / ' + floor:18} {median['bistabil'] / median[floor]:12.3f} "
              f"{counts['bistabil'] / counts[floor]:13.3f} {calls['bistabil'] / calls[floor]:11.3f}")


if __name__ == "__main__":
    main()
