// The least the program's design allows: the same rule and the same bytes, and for each
// generation a std::ofstream opened for appending, the record written once, the stream closed.
// The rows come from the companions' core, as bistabil makes them, so that only the file
// handling differs. It checks nothing and cuts nothing back; what bistabil costs beyond it is
// its failure path.
#include <cstdint>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "ring.h"

int main() {
    using namespace bistabil_core;
    std::ofstream("FILE.txt").close();
    const Generator generator = NativeGenerator();
    std::vector<Row> row{Generation0(generator, static_cast<std::uint32_t>(std::time(nullptr)))};
    for (int g = 0; g < kGenerations; g++) {
        row[0] = Step(row[0]);
        const std::string record = Records(row, 0, generator);
        // Unbuffered, as in bistabil: a buffer would be allocated for every record.
        std::ofstream out;
        out.rdbuf()->pubsetbuf(nullptr, 0);
        out.open("FILE.txt", std::ios::out | std::ios::app);
        out.write(record.data(), static_cast<std::streamsize>(record.size()));
    }
    return 0;
}
