// The two calls the tool needs that the C++ standard library lacks.
#ifndef BISTABIL_SEED_PLATFORM_H
#define BISTABIL_SEED_PLATFORM_H

#include <cstdio>

namespace bistabil_seed {

bool IsTerminal(std::FILE* stream);

// Writes go out byte for byte: on Windows, a text-mode stream would turn each LF of a run's
// records into CR LF, and the CR LF of msvcrt's records into CR CR LF.
void MakeBinary(std::FILE* stream);

}  // namespace bistabil_seed

#endif  // BISTABIL_SEED_PLATFORM_H
