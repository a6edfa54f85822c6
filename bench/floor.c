/* The least a program can do for bistabil's output: the same rule and the same bytes, with
 * plain POSIX calls and nothing else. For each generation, exactly one open for appending,
 * one write of the record and one close, as bistabil does. */
#include <fcntl.h>
#include <unistd.h>

#include "floor_ring.h"

int main(void) {
    struct floor_ring ring;
    int fd = open("FILE.txt", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0 || close(fd) != 0) return 1;
    floor_start(&ring);
    for (int g = 0; g < kGenerations; g++) {
        floor_step(&ring);
        fd = open("FILE.txt", O_WRONLY | O_CREAT | O_APPEND, 0666);
        if (fd < 0) return 1;
        if (write(fd, ring.record, kRecord) != kRecord) return 1;
        if (close(fd) != 0) return 1;
    }
    return 0;
}
