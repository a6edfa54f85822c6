#!/usr/bin/env bash
# Makes the README's examples from one run of the program, kept as docs/example-run.txt:
# docs/trajectory.png with bistabil-plot, the stats example in README.md with bistabil-stats,
# and docs/stats.png from that with gnuplot (Debian package gnuplot-nox; no test needs it).
# tests/docs_test.cpp checks that the README's example and the trajectory picture still are
# what the tools make from the committed run. Run it by hand, then commit what it changed.
#
#   docs/make-examples.sh [--keep-run] [BUILD_DIR]
#
# BUILD_DIR is build/default by default. With --keep-run the committed run stays, and only
# what is made from it is made again.
set -euo pipefail
cd "$(dirname "$0")/.."

keep_run=false
if [[ ${1-} == --keep-run ]]; then
    keep_run=true
    shift
fi
build=${1:-build/default}
bistabil=$build/bistabil
plot=$build/bistabil-plot
stats=$build/bistabil-stats
for program in "$bistabil" "$plot" "$stats"; do
    [[ -x $program ]] || { echo "make-examples: $program is not built" >&2; exit 1; }
done
command -v gnuplot >/dev/null || { echo "make-examples: needs gnuplot (gnuplot-nox)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! $keep_run; then
    (cd "$work" && "$OLDPWD/$bistabil")
    cp "$work/FILE.txt" docs/example-run.txt
fi
"$stats" docs/example-run.txt >"$work/stats.txt" ||
    { echo "make-examples: docs/example-run.txt does not follow the rule" >&2; exit 1; }
"$plot" docs/example-run.txt -o docs/trajectory.png

# The README shows the table's head and its end with the summary, indented as a code block.
{
    head -n 4 "$work/stats.txt"
    echo "..."
    tail -n 4 "$work/stats.txt"
} | sed 's/^/    /' >"$work/example.txt"
awk -v example="$work/example.txt" '
    !done && $0 == "    # generation\tones\tdensity\twalls\tchanged" {
        while ((getline line < example) > 0) print line
        skipping = 1; done = 1; next
    }
    skipping && /^    / { next }
    { skipping = 0; print }' README.md >"$work/README.md"
cp "$work/README.md" README.md

(cd "$work" && gnuplot -e "set terminal pngcairo size 800,400; set output 'stats.png';
  set xlabel 'generation'; set ylabel 'density'; set y2label 'walls';
  set yrange [0:1]; set y2range [0:50]; set ytics nomirror; set y2tics;
  plot 'stats.txt' using 1:3 with steps lw 2 title 'density',
  '' using 1:4 axes x1y2 with steps lw 2 title 'walls'")
cp "$work/stats.png" docs/stats.png
echo "make-examples: docs/example-run.txt, docs/trajectory.png, docs/stats.png and README.md's example; commit them"
