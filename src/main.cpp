#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <fstream>

#include "bistabil.h"

int main() {
#ifdef SIGXFSZ
    // A file-size limit is then a failed write like any other, reported, with the records
    // before it kept whole, rather than a death in the middle of one.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
#ifdef SIGPIPE
    // So too a FIFO whose reader went away: "Broken pipe", not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    try {
        errno = 0;
        std::ofstream FILE("FILE.txt");
        if (FILE) FILE.close();
        if (!FILE) throw record_error("FILE.txt", errno, "it cannot be emptied");
        bistabil bi;
        bi.Integrate();
    } catch (const std::exception& e) {
        // stdio rather than std::cerr: a run that succeeds need not set up the standard streams.
        std::fprintf(stderr, "bistabil: %s\n", e.what());
        return 1;
    }
    return 0;
}
