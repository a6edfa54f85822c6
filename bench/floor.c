/* The least a program can do for bistabil's output: the same rule and the same bytes, with
 * plain POSIX calls and nothing else. For each generation, exactly one open for appending,
 * one write of the record and one close, as bistabil does. */
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

enum { kCells = 50, kGenerations = 100, kRecord = 2 * kCells + 3 };

/* The cell's next state from its own and the sum of its neighbours. */
static int rule(int own, int neighbours) { return neighbours == 2 ? 1 : neighbours == 0 ? 0 : own; }

int main(void) {
    int a[kCells], next[kCells];
    char record[kRecord];
    int fd = open("FILE.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 || close(fd) != 0) return 1;
    srand((unsigned)time(NULL));
    for (int i = 0; i < kCells; i++) a[i] = rand() % 2;
    for (int i = 0; i < kCells; i++) record[2 * i + 1] = ' '; /* the separators never change */
    record[2 * kCells] = ' ';
    record[2 * kCells + 1] = '\n';
    record[2 * kCells + 2] = ' ';
    for (int g = 0; g < kGenerations; g++) {
        /* The ends apart, as bistabil does: a remainder per cell would cost more than the rule. */
        for (int i = 1; i < kCells - 1; i++) next[i] = rule(a[i], a[i - 1] + a[i + 1]);
        next[0] = rule(a[0], a[kCells - 1] + a[1]);
        next[kCells - 1] = rule(a[kCells - 1], a[kCells - 2] + a[0]);
        for (int i = 0; i < kCells; i++) {
            a[i] = next[i];
            record[2 * i] = (char)('0' + a[i]);
        }
        fd = open("FILE.txt", O_WRONLY | O_CREAT | O_APPEND, 0666);
        if (fd < 0) return 1;
        if (write(fd, record, kRecord) != kRecord) return 1;
        if (close(fd) != 0) return 1;
    }
    return 0;
}
