// The built program end to end: a normal run, and every way its file can fail it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/device_node.h"
#include "support/fault_injection.h"
#include "support/run_expectations.h"
#include "support/sanitizers.h"
#include "support/skip.h"
#include "support/subprocess.h"
#include "support/temp_dir.h"
#include "support/tmpfs.h"
#include "support/trajectory_check.h"

namespace {

using bistabil_test::AsanOptionsWith;
using bistabil_test::DirectoryEntries;
using bistabil_test::ExpectRealFileSystemFailure;
using bistabil_test::ExpectReportedFailure;
using bistabil_test::ExpectSilentSuccess;
using bistabil_test::Fault;
using bistabil_test::IsTrajectory;
using bistabil_test::MakeFullDevice;
using bistabil_test::MissingPrograms;
using bistabil_test::ReadFile;
using bistabil_test::RealFileSystemCase;
using bistabil_test::RecordSize;
using bistabil_test::RunOnTmpfs;
using bistabil_test::RunOptions;
using bistabil_test::RunProgram;
using bistabil_test::RunResult;
using bistabil_test::RunWithFault;
using bistabil_test::TempDir;
using bistabil_test::WhyCannotMount;

namespace fs = std::filesystem;

const std::string kProgram = BISTABIL_EXE;
const int kRecordSize = static_cast<int>(RecordSize("\n"));

TEST(RunTest, RecordsHundredGenerationsSilentlyWhateverTheArguments) {
    const std::vector<std::vector<std::string>> argument_lists = {
        {}, {"--help"}, {"-o", "other.txt", "7"}};
    for (const auto& arguments : argument_lists) {
        SCOPED_TRACE(testing::Message() << arguments.size() << " arguments");
        TempDir dir;
        // Old content longer than a run's: the run must empty the file, not overwrite a prefix.
        std::ofstream(dir / "FILE.txt") << std::string(20000, 'x');
        std::vector<std::string> argv = {kProgram};
        argv.insert(argv.end(), arguments.begin(), arguments.end());

        const RunResult run = RunProgram(argv, dir.path());

        ExpectSilentSuccess(run);
        EXPECT_TRUE(IsTrajectory(ReadFile(dir / "FILE.txt"), 100));
        EXPECT_EQ(std::vector<std::string>{"FILE.txt"}, DirectoryEntries(dir.path()));
    }
}

#ifdef BISTABIL_FLOOR_EXE
TEST(FloorTest, WritesTheProgramsLayoutUnderTheSameRule) {
    for (const char* floor : {BISTABIL_FLOOR_EXE, BISTABIL_STREAM_FLOOR_EXE}) {
        SCOPED_TRACE(floor);
        TempDir dir;
        ExpectSilentSuccess(RunProgram({floor}, dir.path()));
        EXPECT_TRUE(IsTrajectory(ReadFile(dir / "FILE.txt"), 100));
    }
}

// At one second of a clock that faketime stops, each floor writes the very bytes the program
// does: generation 0 drawn alike, not only a run of the same rule.
TEST(FloorTest, WritesWhatTheProgramWritesAtTheSameSecond) {
    BISTABIL_SKIP_WITHOUT(MissingPrograms({"faketime"}));
    RunOptions options;
    // AddressSanitizer refuses faketime's library, preloaded before its runtime; harmlessly.
    options.environment = {AsanOptionsWith("verify_asan_link_order=0")};
    auto run = [&options](const std::string& program) {
        TempDir dir;
        ExpectSilentSuccess(
            RunProgram({"faketime", "-f", "2026-12-25 12:00:00", program}, dir.path(), options));
        return ReadFile(dir / "FILE.txt");
    };
    const std::string program = run(kProgram);
    for (const char* floor : {BISTABIL_FLOOR_EXE, BISTABIL_STREAM_FLOOR_EXE}) {
        SCOPED_TRACE(floor);
        EXPECT_EQ(program, run(floor));
    }
}
#endif

TEST(FaultTest, FileIsADirectory) {
    TempDir dir;
    fs::create_directory(dir / "FILE.txt");
    ExpectReportedFailure(RunProgram({kProgram}, dir.path()));
    EXPECT_TRUE(fs::is_directory(dir / "FILE.txt"));
}

TEST(FaultTest, FileIsALinkToAFullDevice) {
    TempDir dir;
    BISTABIL_SKIP_WITHOUT(MakeFullDevice(dir / "full"));
    fs::create_symlink("full", dir / "FILE.txt");
    ExpectReportedFailure(RunProgram({kProgram}, dir.path()));
    EXPECT_EQ(fs::path("full"), fs::read_symlink(dir / "FILE.txt"));
    EXPECT_TRUE(fs::is_character_file(dir / "full"));
}

TEST(FaultTest, WorkingDirectoryRemoved) {
    TempDir parent;
    fs::create_directory(parent / "gone");
    RunOptions options;
    options.remove_working_dir = true;
    ExpectReportedFailure(RunProgram({kProgram}, parent / "gone", options));
}

// FILE.txt a FIFO whose reader goes away while the program waits to write a record: the write
// fails as any would, with its reason, rather than SIGPIPE ending the program unheard. The
// reader never reads, on a pipe of one page, so the program's records fill it and then one
// waits; the reader leaves only once the program holds FILE.txt open for that one.
TEST(FaultTest, AFifoWhoseReaderLeftIsABrokenPipe) {
    TempDir dir;
    const fs::path fifo = dir / "FILE.txt";
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    // Opened first, so that none of the program's opens waits for a reader.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_LE(0, reader);
    const int capacity = fcntl(reader, F_SETPIPE_SZ, 4096);
    ASSERT_LT(0, capacity);
    ASSERT_GT(100 * kRecordSize, capacity) << "the records would all fit";
    std::atomic<bool> ended{false};
    RunResult run;
    std::thread program([&] {
        run = RunProgram({"sh", "-c", "echo $$ >pid && exec \"$0\"", kProgram}, dir.path());
        ended = true;
    });
    struct stat fifo_id;
    ASSERT_EQ(0, stat(fifo.c_str(), &fifo_id));
    bool waiting = false;  // whether the program holds FILE.txt open with no room for a record
    // Not a measure of speed: only a bound, so that a program that never reaches the write (or a
    // /proc that never shows it) fails the test instead of hanging it.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!ended && !waiting && std::chrono::steady_clock::now() < give_up) {
        int queued = 0;
        const std::string pid = ReadFile(dir / "pid");
        if (ioctl(reader, FIONREAD, &queued) == 0 && queued + kRecordSize > capacity &&
            !pid.empty() && pid.back() == '\n') {
            std::error_code error;
            const fs::path open_files = "/proc/" + pid.substr(0, pid.size() - 1) + "/fd";
            for (fs::directory_iterator it(open_files, error), end; !error && it != end;
                 it.increment(error)) {
                struct stat held;
                waiting =
                    waiting || (stat(it->path().c_str(), &held) == 0 &&
                                held.st_dev == fifo_id.st_dev && held.st_ino == fifo_id.st_ino);
            }
        }
        if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    close(reader);
    program.join();
    ASSERT_TRUE(waiting) << "the program ended first: " << run.err;
    EXPECT_EQ(0, run.signal) << "killed by signal " << run.signal;
    EXPECT_EQ(1, run.exit_status);
    EXPECT_EQ("bistabil: FILE.txt: Broken pipe\n", run.err);
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// The file-size limit makes the kernel accept only part of a write, a real short write.
TEST(FaultTest, FileSizeLimitKeepsOnlyWholeRecords) {
    const long long limits[] = {0, 1, kRecordSize, 37 * kRecordSize + 50, 100 * kRecordSize - 1};
    for (const long long limit : limits) {
        SCOPED_TRACE(testing::Message() << "limit " << limit << " bytes");
        TempDir dir;
        RunOptions options;
        options.file_size_limit = limit;
        const RunResult run = RunProgram({kProgram}, dir.path(), options);
        // Not killed by SIGXFSZ, which the child gets with its default action.
        ExpectReportedFailure(run);
        EXPECT_EQ("bistabil: FILE.txt: File too large\n", run.err);
        EXPECT_TRUE(IsTrajectory(ReadFile(dir / "FILE.txt"),
                                 static_cast<std::size_t>(limit / kRecordSize)));
    }
}

class RealFileSystemTest : public testing::TestWithParam<RealFileSystemCase> {};

TEST_P(RealFileSystemTest, ReportsTheTrueReasonAndKeepsOnlyWholeRecords) {
    TempDir dir;
    BISTABIL_SKIP_WITHOUT(WhyCannotMount(dir.path()));
    const RealFileSystemCase& c = GetParam();
    const RunResult run =
        RunOnTmpfs(dir.path(), {kProgram}, c.read_only ? &bistabil_test::kOldFile : nullptr);
    ExpectRealFileSystemFailure(run, dir.path(), c);
}

INSTANTIATE_TEST_SUITE_P(
    Tmpfs, RealFileSystemTest,
    testing::Values(RealFileSystemCase{"Full", false, "No space left on device"},
                    RealFileSystemCase{"ReadOnly", true, "Read-only file system"}),
    [](const testing::TestParamInfo<RealFileSystemCase>& test) {
        return std::string(test.param.name);
    });

struct InjectedFault {
    const char* name;
    const char* syscalls;
    const char* error;
    int when;  // which call on "FILE.txt"; the emptying makes the first open and close
    std::size_t records_kept;
    const char* reason;  // the system's, whatever the error
};

class InjectedFaultTest : public testing::TestWithParam<InjectedFault> {};

TEST_P(InjectedFaultTest, StopsAndKeepsOnlyWholeRecords) {
    BISTABIL_SKIP_WITHOUT(MissingPrograms({"strace"}));
    const InjectedFault& fault = GetParam();
    TempDir dir;
    // The file by the name the program opens it with, and its descriptor by the absolute path.
    const RunResult run = RunWithFault({{"FILE.txt", (dir / "FILE.txt").string()},
                                        "openat,write,writev,close",
                                        fault.syscalls,
                                        fault.error,
                                        fault.when},
                                       {kProgram}, dir.path());
    ExpectReportedFailure(run);
    EXPECT_EQ("bistabil: FILE.txt: " + std::string(fault.reason) + "\n", run.err);
    EXPECT_TRUE(IsTrajectory(ReadFile(dir / "FILE.txt"), fault.records_kept));
}

INSTANTIATE_TEST_SUITE_P(
    FileCalls, InjectedFaultTest,
    // An unbuffered stream may hand the record over with write or writev; both count.
    testing::Values(
        InjectedFault{"OpenEmptying", "openat", "EACCES", 1, 0, "Permission denied"},
        InjectedFault{"OpenFirstRecord", "openat", "EACCES", 2, 0, "Permission denied"},
        InjectedFault{"OpenRecord50", "openat", "EMFILE", 51, 49, "Too many open files"},
        InjectedFault{"OpenLastRecord", "openat", "EROFS", 101, 99, "Read-only file system"},
        InjectedFault{"WriteFirstRecord", "write,writev", "EIO", 1, 0, "Input/output error"},
        InjectedFault{"WriteRecord42", "write,writev", "EDQUOT", 42, 41, "Disk quota exceeded"},
        InjectedFault{"WriteLastRecord", "write,writev", "ENOSPC", 100, 99,
                      "No space left on device"},
        // Errors no list of the usual ones would hold: the reason is still the system's.
        InjectedFault{"WriteStale", "write,writev", "ESTALE", 7, 6, "Stale file handle"},
        InjectedFault{"WriteInvalid", "write,writev", "EINVAL", 1, 0, "Invalid argument"},
        InjectedFault{"CloseStale", "close", "ESTALE", 9, 7, "Stale file handle"},
        InjectedFault{"CloseEmptying", "close", "EIO", 1, 0, "Input/output error"},
        InjectedFault{"CloseFirstRecord", "close", "EIO", 2, 0, "Input/output error"},
        InjectedFault{"CloseRecord63", "close", "EIO", 64, 62, "Input/output error"},
        InjectedFault{"CloseLastRecord", "close", "EIO", 101, 99, "Input/output error"}),
    [](const testing::TestParamInfo<InjectedFault>& test) { return std::string(test.param.name); });

}  // namespace
