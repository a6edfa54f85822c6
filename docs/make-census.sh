#!/usr/bin/env bash
# Makes docs/census.png from bistabil-census of every second, 0 to 2^32-1, for both generators,
# as the README's section "Every run the program can make" shows: the settling generation and
# the density at generation 100, plotted with gnuplot (Debian package gnuplot-nox). Needs a
# build; glibc's census takes seconds on many cores, msvcrt's a fraction of one:
#
#   cmake --preset default && cmake --build --preset default
#   docs/make-census.sh [BUILD-DIR]     (default: build/default)
#
# The tables stay in BUILD-DIR/census/; their outcome lines are printed.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
build=$(realpath "${1:-build/default}")
census=$build/bistabil-census
[[ -x $census ]] || { echo "make-census: no $census: build first" >&2; exit 1; }
command -v gnuplot >/dev/null ||
    { echo "make-census: no gnuplot: tools/install-deps --docs installs it" >&2; exit 1; }

work=$build/census
mkdir -p "$work"
for generator in glibc msvcrt; do
    "$census" --generator "$generator" --all > "$work/$generator.tsv"
    grep -E '^(fixed|period-2|no)	|^# slowest' "$work/$generator.tsv" | sed "s/^/$generator: /"
done

# Table 1 is the settling generation, table 3 the ones at generation 100; the fractions are
# drawn on a log scale, where the one run in 2^32 that settles last still shows.
cd "$work"
gnuplot <<GNUPLOT
set terminal pngcairo size 900,380 font ",10"
set output '$repo/docs/census.png'
set datafile separator "\t"
set style fill solid 0.7 border -1
set multiplot layout 1,2 title "Every run bistabil can make: all 2^{32} seconds, by generator"
set xlabel 'settled from generation (counted from generation 0)'
set ylabel 'fraction of runs'
set logscale y
set format y '10^{%L}'
set yrange [1e-10:1]
set xrange [-0.5:20.5]
set xtics 2
set boxwidth 0.4
plot 'glibc.tsv' index 1 using (\$1 - 0.2):3 with boxes title 'glibc (Linux)', \
     'msvcrt.tsv' index 1 using (\$1 + 0.2):3 with boxes title 'msvcrt (Windows)'
unset logscale y
set format y '%g'
set autoscale y
set xlabel 'density of generation 100'
set xrange [0:1]
set xtics 0.1
plot 'glibc.tsv' index 3 using (\$1 / 50.0):3 with linespoints pt 7 ps 0.5 title 'glibc', \
     'msvcrt.tsv' index 3 using (\$1 / 50.0):3 with linespoints pt 7 ps 0.5 title 'msvcrt'
unset multiplot
GNUPLOT
echo "make-census: wrote docs/census.png"
