// The bistable ring automaton, which records each generation in its trajectory file.
#ifndef BISTABIL_BISTABIL_H
#define BISTABIL_BISTABIL_H

#include <cstdlib>
#include <ctime>

#include "record_file.h"

// N, SaveDatha, Calculator and the stream named FILE are the program's own names, kept as
// they were given on purpose.
const int N = 50;  // cells in the ring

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

        AppendRecord(FILE, record, sizeof record);
    }

    void Integrate() {
        for (int i = 0; i < t; i++) {
            Calculator();
            SaveDatha("FILE.txt");
        }
    }
};

#endif  // BISTABIL_BISTABIL_H
