// Prints the Microsoft C runtime's rand() after srand(SEED), COUNT numbers a line each: the
// Linux tests run it under Wine to check bistabil-seed's copy of that generator.
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: msvcrt_rand SEED COUNT\n", stderr);
        return 2;
    }
    std::srand(std::strtoul(argv[1], nullptr, 10));
    const long count = std::strtol(argv[2], nullptr, 10);
    for (long i = 0; i < count; ++i) std::printf("%d\n", std::rand());
    return 0;
}
