// The least the program's design allows: the same rule and the same bytes, and for each
// generation a std::ofstream opened for appending, the record written once, the stream closed.
// The rows are computed as bistabil computes them, so that only the file handling differs.
// It checks nothing and cuts nothing back; what bistabil costs beyond it is its failure path.
#include <cstdlib>
#include <ctime>
#include <fstream>

namespace {

// The cell's next state from its own and the sum of its neighbours.
int Rule(int own, int neighbours) { return neighbours == 2 ? 1 : neighbours == 0 ? 0 : own; }

}  // namespace

int main() {
    const int kCells = 50;
    const int kGenerations = 100;
    int a[kCells];
    int next[kCells];
    char record[2 * kCells + 3];
    std::ofstream("FILE.txt").close();
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    for (int i = 0; i < kCells; i++) a[i] = std::rand() % 2;
    for (int i = 0; i < kCells; i++) record[2 * i + 1] = ' ';  // the separators never change
    record[2 * kCells] = ' ';
    record[2 * kCells + 1] = '\n';
    record[2 * kCells + 2] = ' ';
    for (int g = 0; g < kGenerations; g++) {
        for (int i = 1; i < kCells - 1; i++) next[i] = Rule(a[i], a[i - 1] + a[i + 1]);
        next[0] = Rule(a[0], a[kCells - 1] + a[1]);
        next[kCells - 1] = Rule(a[kCells - 1], a[kCells - 2] + a[0]);
        for (int i = 0; i < kCells; i++) {
            a[i] = next[i];
            record[2 * i] = static_cast<char>('0' + a[i]);
        }
        // Unbuffered, as in bistabil: a buffer would be allocated for every record.
        std::ofstream out;
        out.rdbuf()->pubsetbuf(nullptr, 0);
        out.open("FILE.txt", std::ios::out | std::ios::app);
        out.write(record, sizeof record);
    }
    return 0;
}
