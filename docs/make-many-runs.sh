#!/usr/bin/env bash
# Makes docs/many-runs.png from 1000 real runs of bistabil, as the examples of bistabil-seed(1)
# and bistabil-stats(1) show: the program run under faketime at 1000 seconds, the runs
# summarized by bistabil-stats --summary, the summary plotted with gnuplot (Debian packages
# faketime and gnuplot-nox). Needs a build, whose bistabil is linked dynamically, as faketime
# needs:
#
#   cmake --preset default && cmake --build --preset default
#   docs/make-many-runs.sh [BUILD-DIR]     (default: build/default)
#
# The runs and the summary stay in BUILD-DIR/many-runs/; the summary's totals are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
build=$(realpath "${1:-build/default}")
bistabil=$build/bistabil
stats=$build/bistabil-stats
for program in "$bistabil" "$stats"; do
    [[ -x $program ]] || { echo "make-many-runs: no $program: build first" >&2; exit 1; }
done
for program in faketime gnuplot; do
    command -v "$program" >/dev/null ||
        { echo "make-many-runs: no $program: tools/install-deps --docs installs it" >&2; exit 1; }
done

first=1797921325  # 2026-12-22T06:35:25Z: any second will do, each gives its own run
runs=1000
work=$build/many-runs
rm -rf "$work"
mkdir -p "$work/runs"
cd "$work"
# bistabil-seed(1)'s loop. -f with a bare time stops faketime's clock there: started at it, the
# clock would run on and may pass into the next second before the program reads it. faketime
# leaves the file's own time real, and bistabil-seed's window starts from it.
for i in $(seq -w 0 $((runs - 1))); do
    s=$((first + 10#$i))
    FAKETIME_FMT=%s faketime -f $s "$bistabil" && mv FILE.txt "runs/run-$i.txt" &&
        touch -d @$s "runs/run-$i.txt"
done
# A program out of faketime's reach makes the same run at every second.
if cmp -s runs/run-000.txt runs/run-001.txt; then
    echo "make-many-runs: two seconds gave one run: faketime, a preloaded library," \
         "does not reach $bistabil" >&2
    exit 1
fi

status=0
"$stats" --summary runs/*.txt > summary.txt || status=$?
((status == 0)) || { echo "make-many-runs: bistabil-stats --summary exited $status" >&2; exit 1; }
grep '^#' summary.txt
largest=$(sed -n 's/^# settled from generation: mean .*, largest \([0-9]*\)$/\1/p' summary.txt)

# Runs that never settled have "nan" as their settling generation, and no bar.
gnuplot <<GNUPLOT
set terminal pngcairo size 900,380 font ",10"
set output '$repo/docs/many-runs.png'
set datafile separator "\t"
set datafile missing "nan"
set style fill solid 0.6 border -1
set boxwidth 0.8 relative
set multiplot layout 1,2 title "$runs runs of bistabil, started at $runs consecutive seconds"
set xlabel 'settled from generation'
set ylabel 'runs'
set xtics 1
set xrange [0.5:$largest + 0.5]
plot 'summary.txt' using 7:(1) smooth frequency with boxes notitle
set xlabel 'density of generation 100'
set xtics 0.1
set xrange [0:1]
plot 'summary.txt' using (floor(\$9 * 50 + 0.5) / 50.0):(1) smooth frequency with boxes notitle
unset multiplot
GNUPLOT
echo "make-many-runs: wrote docs/many-runs.png"
