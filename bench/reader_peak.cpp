// Reads one trajectory file once and prints the process's peak resident memory in KiB, and
// the cells read: what the reader holds at its largest, beside the process's own floor (run
// it on a one-line file for that).
#include <sys/resource.h>

#include <cstdio>
#include <exception>

#include "trajectory/trajectory.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: reader_peak TRAJECTORY\n");
        return 2;
    }
    try {
        const bistabil_trajectory::Trajectory t = bistabil_trajectory::ReadTrajectoryFile(argv[1]);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("%ld %zu\n", usage.ru_maxrss, t.cells.size());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "reader_peak: %s\n", e.what());
        return 1;
    }
    return 0;
}
