// The least the program's design allows: the same rule and the same bytes, and for each
// generation a std::ofstream opened for appending, the record written once, the stream closed.
// Its rows are the POSIX floor's, so that only the file handling differs. It checks nothing and
// cuts nothing back; what bistabil costs beyond it is its failure path.
#include <fstream>

#include "floor_ring.h"

int main() {
    std::ofstream("FILE.txt").close();
    floor_ring ring;
    floor_start(&ring);
    for (int g = 0; g < kGenerations; g++) {
        floor_step(&ring);
        // Unbuffered, as in bistabil: a buffer would be allocated for every record.
        std::ofstream out;
        out.rdbuf()->pubsetbuf(nullptr, 0);
        out.open("FILE.txt", std::ios::out | std::ios::app);
        out.write(ring.record, kRecord);
    }
    return 0;
}
