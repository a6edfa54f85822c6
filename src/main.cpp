#include <exception>
#include <fstream>
#include <iostream>

#include "bistabil.h"

int main() {
    try {
        errno = 0;
        std::ofstream FILE("FILE.txt");
        if (FILE) FILE.close();
        if (!FILE) throw record_error("FILE.txt", errno);
        bistabil bi;
        bi.Integrate();
    } catch (const std::exception& e) {
        std::cerr << "bistabil: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
