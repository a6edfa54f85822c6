// A run's measures from its generation 0 as bits, stepped on the word until the run settles.
#ifndef BISTABIL_CORE_MEASURE_RUN_H
#define BISTABIL_CORE_MEASURE_RUN_H

#include "core/bits.h"
#include "core/ring.h"

namespace bistabil_core {

// x86's bit-count instruction is not in its baseline: where GCC can build for it, a run's
// measures take it when the processor has it, and the plain counts otherwise.
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__)) && !defined(__POPCNT__)
#define BISTABIL_POPCNT_AT_RUN_TIME 1
#else
#define BISTABIL_POPCNT_AT_RUN_TIME 0
#endif

// The measures of generations 0 to 100 from generation 0, numbered from 0. Once a row repeats
// the one before or the one two before, every later row is known: the steps stop there.
RunMeasures MeasureRun(Bits generation0);
// The same with the plain bit counts alone, whatever the processor: what MeasureRun must match.
RunMeasures MeasureRunPlain(Bits generation0);

}  // namespace bistabil_core

#endif  // BISTABIL_CORE_MEASURE_RUN_H
