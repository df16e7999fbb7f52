// The built program under a file-size limit (ulimit -f), started as a shell starts it, with
// SIGXFSZ at its default disposition: a write that would pass the limit ends the run with its
// message and status instead of killing it, and no file is left with part of a record.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "tests/program_run.hpp"
#include "tests/result_file_support.hpp"
#include "tests/test_support.hpp"

namespace vexint {
namespace {

std::vector<std::string> words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

TEST(FileSizeLimitE2E, EndsTheRunWithItsMessageAndLeavesWholeRecords) {
    struct Case {
        const char* kind;
        std::string outctl;
        std::vector<const char*> runs;  // arguments of the runs of a sweep, in order
        rlim_t limit;                   // bytes
        const char* file;               // the file that reaches the limit
        int status;                     // of the last run; those before complete (1)
        const char* message;            // the last console line of the last run
        // Size of the record that did not fit; 0 for a block of records that stand or fall
        // together, which leaves the file as the runs before left it.
        std::size_t next_record;
    };
    const char* write_error = "  write error output file";
    const Case cases[] = {
        // (G12.4,2X,I3,4X,8(G16.8,1X)): 156 characters and the line end.
        {"summary", grating_outctl(true, 6, 6, "-10\n10", "0", ""), {"0.6328 0 0"}, 2048, "res", 96, write_error, 158},
        // (G12.4,2X,G15.8): 29 characters; the third run's first line passes the limit.
        {"per-order, in a sweep", grating_outctl(true, 1, 0, "-1\n1", "0", ""), {"0.60 0 -1", "0.61 0 1", "0.62 0 1"}, 80,
         "res1.txtm01.ree", 96, write_error, 31},
        // A window beyond the run's orders writes no order lines, the summary file only its header
        // of 42 characters; (G12.4,2X,2(G23.16,2X)): 62 characters.
        {"energy balance", grating_outctl(true, 4, 4, "11\n12", "0", ""), {"0.60 0 0", "0.61 0 0"}, 100, "energy_error.txt", 96,
         write_error, 64},
        // 42 x 42 element records of 35 characters.
        {"matrix elements", grating_outctl(false, 6, 0, "-1\n1", "mat", ""), {"0.6328 0 0"}, 4096, "mat.rco", 96, write_error,
         37},
        // The head records have no error path of their own: the fatal report of a failed write.
        {"matrix head", grating_outctl(false, 6, 0, "-1\n1", "mat", ""), {"0.6328 0 0"}, 10, "mat.rco", 38,
         "fatal I/O error 38: error during write, unit 20, file mat.rco", 7},
        // One block is 2423 bytes; the second run's block passes the limit and is taken back whole,
        // so that the next run's block follows a whole one.
        {"project", grating_outctl(false, 6, 0, "-1\n1", "0", "p.vpr"), {"0.6328 0 0", "0.6328 0 0"}, 3600, "p.vpr", 38,
         "fatal I/O error 38: error during write, unit 25, file p.vpr", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        ScratchDir dir;
        put_grating_run_files(dir, c.outctl);
        Outcome last;
        std::size_t size_before_last = 0;
        for (std::size_t k = 0; k < c.runs.size(); ++k) {
            size_before_last = dir.slurp(c.file).size();
            last = run_program(dir.path(""), words(c.runs[k]), std::chrono::seconds(60), c.limit);
            if (k + 1 < c.runs.size()) {
                ASSERT_EQ(last.status, 1) << "run " << k;
            }
        }
        EXPECT_EQ(last.status, c.status);  // -1: killed by SIGXFSZ
        ASSERT_FALSE(last.lines.empty());
        EXPECT_EQ(last.lines.back(), c.message);
        const std::string bytes = dir.slurp(c.file);
        EXPECT_LE(bytes.size(), c.limit);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n") << "cut record at the end";
        records_of(bytes);
        // Every record that fits is there.
        if (c.next_record != 0) {
            EXPECT_GT(bytes.size() + c.next_record, c.limit);
        } else {
            EXPECT_EQ(bytes.size(), size_before_last);
        }
    }
}

}  // namespace
}  // namespace vexint
