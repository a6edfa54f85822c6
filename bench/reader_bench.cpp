// The trajectory reader as the tools use it, from a file on disk: reader_bench FILE... runs
// one benchmark per file, in MB/s of the file's bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "trajectory/trajectory.h"

namespace {

void BM_ReadFile(benchmark::State& state, const std::string& path) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(bistabil_trajectory::ReadTrajectoryFile(path));
    }
    state.SetBytesProcessed(state.iterations() *
                            static_cast<std::int64_t>(std::filesystem::file_size(path)));
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::vector<std::string> files(argv + 1, argv + argc);
    if (files.empty()) {
        std::fprintf(stderr, "usage: reader_bench [BENCHMARK OPTIONS] TRAJECTORY...\n");
        return 2;
    }
    for (const std::string& file : files) {
        benchmark::RegisterBenchmark(
            ("BM_ReadFile/" + std::filesystem::path(file).stem().string()).c_str(), BM_ReadFile,
            file)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
