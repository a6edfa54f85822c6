// The one call the tool needs that the C++ standard library lacks.
#ifndef BISTABIL_SEED_TERMINAL_H
#define BISTABIL_SEED_TERMINAL_H

#include <cstdio>

namespace bistabil_seed {

bool IsTerminal(std::FILE* stream);

}  // namespace bistabil_seed

#endif  // BISTABIL_SEED_TERMINAL_H
