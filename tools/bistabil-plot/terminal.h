// What the terminal view needs to know of the terminal: the few calls the C++ standard
// library lacks.
#ifndef BISTABIL_PLOT_TERMINAL_H
#define BISTABIL_PLOT_TERMINAL_H

#include <cstdio>

namespace bistabil_plot {

bool IsTerminal(std::FILE* stream);

// The columns of the terminal `stream` is, as the terminal says or else as COLUMNS says;
// 0 when neither knows.
int TerminalColumns(std::FILE* stream);

// Whether the environment's LC_CTYPE is UTF-8. Leaves this process's locale as it was.
bool LocaleIsUtf8();

}  // namespace bistabil_plot

#endif  // BISTABIL_PLOT_TERMINAL_H
