// The bistable ring automaton and the writer of its trajectory file.
#ifndef BISTABIL_BISTABIL_H
#define BISTABIL_BISTABIL_H

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

const int N = 50;  // cells in the ring

// A trajectory file that could not be emptied or written; what() is "FILE: reason".
class record_error : public std::runtime_error {
  public:
    record_error(const char* file, const char* reason)
        : std::runtime_error(std::string(file) + ": " + reason) {}
    // err is the errno of the failed call; 0 when the library left none, and then `otherwise`
    // is all that can truly be said.
    record_error(const char* file, int err, const char* otherwise)
        : record_error(file, err != 0 ? std::strerror(err) : otherwise) {}
};

// Whether a failed write or close can have been caused by err. A runtime may leave a code from
// an earlier call after a short write: Wine's msvcrt turns the "already exists" of opening for
// append into EEXIST. Only a cause a write can have is believed.
inline bool WriteCanFailWith(int err) {
    switch (err) {
        case ENOSPC:
        case EFBIG:
        case EIO:
        case EBADF:
        case EINTR:
        case EAGAIN:
        case EPIPE:
        case EACCES:
        case EPERM:
#ifdef EDQUOT
        case EDQUOT:
#endif
            return true;
        default:
            return false;
    }
}

class bistabil {
    int* A;      // the current generation
    int* Atemp;  // the next generation is computed here, then the two swap

    friend struct bistabil_access;  // lets the tests set and inspect the rows

  public:
    int t;  // generations that Integrate runs

    bistabil() : A(nullptr), Atemp(nullptr), t(100) {
        A = new int[N];
        Atemp = new int[N];
        InitialCondition();
    }

    ~bistabil() {
        delete[] A;
        delete[] Atemp;
    }

    // Both rows are owned: a copy would release them twice.
    bistabil(const bistabil&) = delete;
    bistabil& operator=(const bistabil&) = delete;

    void InitialCondition() {
        std::srand(static_cast<unsigned>(std::time(nullptr)));
        for (int i = 0; i < N; i++) A[i] = std::rand() % 2;
    }

    // a is the cell, b and c its neighbours. Summing the neighbours, rather than testing
    // each, is the rule's own definition and decides what non-binary inputs give.
    int NewState(int a, int b, int c) {
        if (b + c == 2) return 1;
        if (b + c == 0) return 0;
        return a;
    }

    void Calculator() {
        for (int i = 1; i < N - 1; i++) Atemp[i] = NewState(A[i], A[i - 1], A[i + 1]);
        Atemp[0] = NewState(A[0], A[N - 1], A[1]);
        Atemp[N - 1] = NewState(A[N - 1], A[N - 2], A[0]);
        int* previous = A;
        A = Atemp;
        Atemp = previous;
    }

    // Appends the current row as one record. Throws record_error if the record cannot be
    // written and closed completely; the file is then cut back to the whole records it held.
    void SaveDatha(const char* FILE) {
        // Formatted once and handed over in one call: each value and a space, then " \n ".
        // Cells only ever hold 0 or 1, so each value is the one digit.
        char record[2 * N + 3];
        for (int i = 0; i < N; i++) {
            record[2 * i] = static_cast<char>('0' + A[i]);
            record[2 * i + 1] = ' ';
        }
        record[2 * N] = ' ';
        record[2 * N + 1] = '\n';
        record[2 * N + 2] = ' ';

        std::ofstream fout;
        // Unbuffered, the record goes out in one write, and a write that failed is not tried again
        // by close after the file has been cut back. Asked for on both sides of open: libstdc++
        // takes it only while no file is open, the Microsoft library only once one is, and libc++
        // either way before the first write.
        fout.rdbuf()->pubsetbuf(nullptr, 0);
        errno = 0;
        fout.open(FILE, std::ios::out | std::ios::app);
        if (!fout) throw record_error(FILE, errno, "it cannot be opened");
        fout.rdbuf()->pubsetbuf(nullptr, 0);
        // Where the file ends before this record, so that a failed one can be cut off again;
        // -1 for a file that cannot seek. Asked of the open file: a stat by name costs more.
        const std::streamoff whole = fout.rdbuf()->pubseekoff(0, std::ios::end, std::ios::out);
        errno = 0;
        fout.write(record, sizeof record);
        const bool written = !fout.fail();
        int err = errno;
        errno = 0;
        fout.close();
        if (written && !fout.fail()) return;
        if (written) err = errno;
        const char* reason = WriteCanFailWith(err) ? std::strerror(err) : nullptr;
        if (reason == nullptr) {
            // Asked before the cut-back gives the room back: a record that does not fit in what
            // is left failed for want of space. The trailing separator makes Wine measure the
            // directory itself, not its parent. libstdc++ on Windows gives no room at all as
            // unknown (-1), and then nothing more can truly be said.
            std::filesystem::path dir = std::filesystem::path(FILE).parent_path();
            if (dir.empty()) dir = ".";
            dir /= "";
            std::error_code unknown;
            const std::filesystem::space_info room = std::filesystem::space(dir, unknown);
            reason = !unknown && room.available < sizeof record
                         ? std::strerror(ENOSPC)
                         : "the record could not be written whole";
        }
        // A failed write may have left part of the record on disk; a failed close, all of it.
        std::error_code ignored;
        if (whole >= 0)
            std::filesystem::resize_file(FILE, static_cast<std::uintmax_t>(whole), ignored);
        throw record_error(FILE, reason);
    }

    void Integrate() {
        for (int i = 0; i < t; i++) {
            Calculator();
            SaveDatha("FILE.txt");
        }
    }
};

#endif  // BISTABIL_BISTABIL_H
