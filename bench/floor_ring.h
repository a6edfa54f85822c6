/* The floors' ring and record, the least that makes bistabil's bytes under its rule. Both
 * floors share it, so that they differ only in how each record reaches the file. In C, which
 * bistabil-floor is written in; the stream floor includes it as it is. */
#ifndef BISTABIL_BENCH_FLOOR_RING_H
#define BISTABIL_BENCH_FLOOR_RING_H

#include <stdlib.h>
#include <time.h>

enum { kCells = 50, kGenerations = 100, kRecord = 2 * kCells + 3 };

struct floor_ring {
    int a[kCells];
    int next[kCells];
    char record[kRecord]; /* the current generation, as bistabil records it */
};

/* Generation 0 as bistabil draws it, and the record's separators, which never change. */
static inline void floor_start(struct floor_ring* ring) {
    srand((unsigned)time(NULL));
    for (int i = 0; i < kCells; i++) ring->a[i] = rand() % 2;
    for (int i = 0; i < kCells; i++) ring->record[2 * i + 1] = ' ';
    ring->record[2 * kCells] = ' ';
    ring->record[2 * kCells + 1] = '\n';
    ring->record[2 * kCells + 2] = ' ';
}

/* The cell's next state from its own and the sum of its neighbours. */
static inline int floor_rule(int own, int neighbours) {
    return neighbours == 2 ? 1 : neighbours == 0 ? 0 : own;
}

/* The next generation, and its digits into the record. */
static inline void floor_step(struct floor_ring* ring) {
    int* a = ring->a;
    int* next = ring->next;
    /* The ends apart, as bistabil does: a remainder per cell would cost more than the rule. */
    for (int i = 1; i < kCells - 1; i++) next[i] = floor_rule(a[i], a[i - 1] + a[i + 1]);
    next[0] = floor_rule(a[0], a[kCells - 1] + a[1]);
    next[kCells - 1] = floor_rule(a[kCells - 1], a[kCells - 2] + a[0]);
    for (int i = 0; i < kCells; i++) {
        a[i] = next[i];
        ring->record[2 * i] = (char)('0' + a[i]);
    }
}

#endif /* BISTABIL_BENCH_FLOOR_RING_H */
