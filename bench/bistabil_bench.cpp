// What the parts of a run cost: one generation step, one record appended, a whole run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "bistabil.h"

namespace {

// Records go to a fresh directory, made the working directory for as long as this lives, then
// removed with all in it.
class ScratchDir {
  public:
    ScratchDir() : previous_(std::filesystem::current_path()) {
        std::string name =
            (std::filesystem::temp_directory_path() / "bistabil-bench-XXXXXX").string();
        if (mkdtemp(name.data()) == nullptr) {
            throw std::system_error(errno, std::generic_category(), "mkdtemp");
        }
        path_ = name;
        std::filesystem::current_path(path_);
    }
    ~ScratchDir() {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

  private:
    std::filesystem::path previous_;
    std::filesystem::path path_;
};

// Seconds per generation, shown as a rate inverted.
benchmark::Counter PerGeneration(double generations) {
    return benchmark::Counter(generations,
                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_Calculator(benchmark::State& state) {
    bistabil b;
    for (auto _ : state) {
        b.Calculator();
        benchmark::ClobberMemory();
    }
    state.counters["per_generation"] = PerGeneration(static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Calculator);

void BM_SaveDatha(benchmark::State& state) {
    ScratchDir dir;
    bistabil b;
    std::int64_t since_truncation = 0;
    for (auto _ : state) {
        b.SaveDatha("bench.txt");
        // Keep the file small, so that its size does not drift into what is measured.
        if (++since_truncation == 10000) {
            state.PauseTiming();
            std::filesystem::resize_file("bench.txt", 0);
            since_truncation = 0;
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(state.iterations() * (2 * N + 3));
}
BENCHMARK(BM_SaveDatha);

void BM_Integrate(benchmark::State& state) {
    ScratchDir dir;
    bistabil b;
    for (auto _ : state) {
        state.PauseTiming();
        std::ofstream("FILE.txt").close();
        state.ResumeTiming();
        b.Integrate();
    }
    state.counters["per_generation"] = PerGeneration(static_cast<double>(state.iterations()) * b.t);
}
BENCHMARK(BM_Integrate);

}  // namespace

BENCHMARK_MAIN();
