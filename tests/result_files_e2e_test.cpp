// Sweeps of the built program whose results go to files: the runs of a sweep append to the
// same files, each in its own lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "driver/files.hpp"
#include "tests/result_file_support.hpp"
#include "tests/test_support.hpp"

namespace vexint {
namespace {

// A bare glass substrate under air, orders -1 to 1, results to files by `layout` and
// `i_eff`, F16.8 fields (i_format 3) for the window -1 to 1.
void put_run_files(const ScratchDir& dir, int layout, int i_eff) {
    dir.put("vexint.ctr", "input.txt\nstack.txt\noutctl.txt\n");
    dir.put("input.txt", "-1\n1\n10.0\n0.0\n0.6328\nT\nF\n");
    dir.put("stack.txt", "1D_Stack\n0.5\n0\n0\n(1.0,0.0)\n0.0\n0\n(1.5,0.0)\n0.0\n");
    dir.put("outctl.txt", "T\n" + std::to_string(layout) + "\nF\nres\n" + std::to_string(i_eff) +
                              "\nF\n-1\n1\n0\n0\n0\n0\n0\n0\n3\nF\n");
}

// Runs the program in `dir` once per argument list, one after the other, or all at once; each
// run must end normally (status 1).
void sweep(const ScratchDir& dir, const std::vector<std::string>& runs, bool at_once = false) {
    std::string script = "cd '" + dir.path("") + "' || exit 1; rm -f statuses; ";
    for (const std::string& args : runs)
        script += std::string("('") + VEXINT_BINARY + "' " + args + " >/dev/null </dev/null; echo $? >>statuses)" +
                  (at_once ? " & " : "; ");
    script += "wait";
    ASSERT_EQ(std::system(script.c_str()), 0);
    std::string ones;
    for (std::size_t k = 0; k < runs.size(); ++k) ones += "1\n";
    EXPECT_EQ(dir.slurp("statuses"), ones);
}

double first_value(const std::string& record) { return std::strtod(record.c_str(), nullptr); }

TEST(ResultFilesE2E, SweepAppendsOneLinePerRunInRunOrder) {
    ScratchDir dir;
    put_run_files(dir, 6, 0);
    // A fresh start (-1) followed by two runs with the same index: all write res1.txt.
    sweep(dir, {"0.60 0 -1", "0.61 0 1", "0.62 0 1"});
    const std::vector<std::string> summary = records_of(dir.slurp("res1.txt"));
    ASSERT_EQ(summary.size(), 1u + 3 * 3);
    EXPECT_EQ(summary[0].substr(0, 18), "parameter    order");
    for (int run = 0; run < 3; ++run)
        for (int m = 0; m < 3; ++m) EXPECT_NEAR(first_value(summary[1 + 3 * run + m]), 0.60 + 0.01 * run, 1e-9);
    const std::vector<std::string> energy = records_of(dir.slurp("energy_error1.txt"));
    ASSERT_EQ(energy.size(), 3u);
    EXPECT_NEAR(first_value(energy[2]), 0.62, 1e-9);
    // Per-order layouts: a fresh start removes the lines of an earlier sweep.
    put_run_files(dir, 2, 0);
    dir.put("res1.txtp01.tee", "stale\r\n");
    sweep(dir, {"0.60 0 -1", "0.61 0 1", "0.62 0 1"});
    for (const char* name : {"res1.txtm01.tee", "res1.txt000.tem", "res1.txtp01.tee", "res1.txtp01.tmm"}) {
        const std::vector<std::string> lines = records_of(dir.slurp(name));
        ASSERT_EQ(lines.size(), 3u) << name;
        EXPECT_NEAR(first_value(lines[0]), 0.60, 1e-9);
        EXPECT_NEAR(first_value(lines[2]), 0.62, 1e-9);
    }
    EXPECT_FALSE(file_exists(dir.path("res1.txt000.ree")));
}

TEST(ResultFilesE2E, Layout0ClosesEachRunsBlock) {
    ScratchDir dir;
    put_run_files(dir, 0, 4);
    sweep(dir, {"0.60 0 0", "0.61 0 0"});
    const std::vector<std::string> summary = records_of(dir.slurp("res"));
    ASSERT_EQ(summary.size(), 1u + 2 * (3 + 1));
    EXPECT_EQ(summary[4], "");
    EXPECT_EQ(summary[8], "");
    EXPECT_NE(summary[7], "");
    EXPECT_EQ(records_of(dir.slurp("energy_error.txt")).size(), 2u);
}

TEST(ResultFilesE2E, EachSweepWritesItsOwnFiles) {
    ScratchDir dir;
    put_run_files(dir, 5, 1);
    sweep(dir, {"0.60 0 1", "0.61 0 1"});
    sweep(dir, {"0.70 0 2"});
    EXPECT_EQ(records_of(dir.slurp("res1.txt")).size(), 1u + 2 * 3 * 2);  // two lines per order
    EXPECT_EQ(records_of(dir.slurp("energy_error1.txt")).size(), 2u);
    const std::vector<std::string> second = records_of(dir.slurp("res2.txt"));
    ASSERT_EQ(second.size(), 1u + 3 * 2);
    EXPECT_NEAR(first_value(second[1]), 0.70, 1e-9);
    EXPECT_EQ(records_of(dir.slurp("energy_error2.txt")).size(), 1u);
}

// Runs started together append to one summary file; every line stays whole. Each new file may
// receive more than one header, as every run that finds no file writes one.
TEST(ResultFilesE2E, ConcurrentRunsLeaveEveryLineWhole) {
    ScratchDir dir;
    put_run_files(dir, 6, 1);
    std::vector<std::string> runs;
    for (int k = 0; k < 16; ++k) runs.push_back("0." + std::to_string(60 + k) + " 0 1");
    sweep(dir, runs, true);
    const std::vector<std::string> summary = records_of(dir.slurp("res1.txt"));
    std::size_t data = 0;
    for (const std::string& line : summary) {
        if (line.rfind("parameter", 0) == 0) continue;
        ++data;
        // (G12.4,2X,I3,2X,8(F16.8,1X)) without the last blank.
        EXPECT_EQ(line.size(), 12u + 2 + 3 + 2 + 8 * 17 - 1) << line;
    }
    EXPECT_EQ(data, 16u * 3 * 2);
    EXPECT_EQ(records_of(dir.slurp("energy_error1.txt")).size(), 16u);
}

}  // namespace
}  // namespace vexint
