#include "core/measure_run.h"

namespace bistabil_core {

namespace {

#ifdef __GNUC__
#define BISTABIL_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define BISTABIL_ALWAYS_INLINE inline
#endif

// The steps of a run and its counts, with the bit count passed in as `count`. Always inlined:
// the copy built for the processor's bit-count instruction (BISTABIL_POPCNT_AT_RUN_TIME)
// then uses the instruction at every count, instead of a call to the plain one.
template <typename Count>
BISTABIL_ALWAYS_INLINE RunMeasures Measure(Bits generation0, Count count) {
    RunMeasures run;
    run.first_ones = count(generation0);
    run.first_walls = count(generation0 ^ RotateRight(generation0));
    Bits two_before = 0;
    Bits before = generation0;
    Bits last = 0;
    int g = 1;
    for (; g <= kGenerations; ++g) {
        const Bits row = StepBits(before);
        if (row == before) {
            run.settled = Settled::kFixed;
            run.settled_from = g - 1;
            last = row;
            break;
        }
        if (g >= 2 && row == two_before) {
            run.settled = Settled::kPeriodTwo;
            run.settled_from = g - 2;
            last = (kGenerations - run.settled_from) % 2 == 0 ? row : before;
            break;
        }
        two_before = before;
        before = row;
    }
    if (g > kGenerations) last = before;
    run.last_ones = count(last);
    run.last_walls = count(last ^ RotateRight(last));
    return run;
}

#if BISTABIL_POPCNT_AT_RUN_TIME
__attribute__((target("popcnt"))) RunMeasures MeasureRunPopcnt(Bits generation0) {
    return Measure(generation0, [](Bits x) { return __builtin_popcountll(x); });
}

bool HasPopcnt() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("popcnt") != 0;
    }();
    return has;
}
#endif

}  // namespace

RunMeasures MeasureRunPlain(Bits generation0) {
    return Measure(generation0, [](Bits x) { return BitCount(x); });
}

RunMeasures MeasureRun(Bits generation0) {
#if BISTABIL_POPCNT_AT_RUN_TIME
    if (HasPopcnt()) return MeasureRunPopcnt(generation0);
#endif
    return MeasureRunPlain(generation0);
}

}  // namespace bistabil_core
