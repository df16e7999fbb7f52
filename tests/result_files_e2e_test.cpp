// Sweeps of the built program whose results go to files: the runs of a sweep append to the
// same files, each in its own lines.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "driver/files.hpp"
#include "driver/result_names.hpp"
#include "tests/program_run.hpp"
#include "tests/result_file_support.hpp"
#include "tests/test_support.hpp"

namespace vexint {
namespace {

// A bare glass substrate under air, orders -1 to 1, results to files by `layout` and
// `i_eff`, F16.8 fields (i_format 3) for the window `first` to `last`.
void put_run_files(const ScratchDir& dir, int layout, int i_eff, int first = -1, int last = 1) {
    dir.put("vexint.ctr", "input.txt\nstack.txt\noutctl.txt\n");
    dir.put("input.txt", "-1\n1\n10.0\n0.0\n0.6328\nT\nF\n");
    dir.put("stack.txt", "1D_Stack\n0.5\n0\n0\n(1.0,0.0)\n0.0\n0\n(1.5,0.0)\n0.0\n");
    dir.put("outctl.txt", "T\n" + std::to_string(layout) + "\nF\nres\n" + std::to_string(i_eff) + "\nF\n" +
                              std::to_string(first) + "\n" + std::to_string(last) + "\n0\n0\n0\n0\n0\n0\n3\nF\n");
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

// A sweep over the order count whose first run is small: with the window -10 to 10, the sweep
// "2 1 -1", then "N 1 1" for N = 3 to 8. Run twice, each order's files hold the lines of the
// second sweep alone, for every layout: the fresh start deletes every order of the window of
// the sides the layout writes, and nothing outside the window or of another base name.
TEST(ResultFilesE2E, FreshStartOfAnOrderCountSweepClearsTheWholeWindow) {
    const std::vector<std::string> bystanders{"res1.txtp11.ree", "res1.txtm11.tee", "res2.txt000.ree",
                                              "res1.txt000.ree.bak", "res1.txtx000.tee", "res1.txtp005.ree"};
    struct Case {
        int layout;
        std::vector<const char*> written, unwritten;  // extensions of the sides written, and not
    };
    const Case cases[] = {
        {1, {".ree", ".rem", ".rme", ".rmm"}, {".tee", ".tmm"}},
        {2, {".tee", ".tem", ".tme", ".tmm"}, {".ree", ".rmm"}},
        {3, {".ree", ".rmm", ".tee", ".tem"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layout " << c.layout);
        ScratchDir dir;
        put_run_files(dir, c.layout, 0, -10, 10);
        for (const std::string& name : bystanders) dir.put(name, "old\r\n");
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(run_program(dir.path(""), {"2", "1", "-1"}).status, 1);
            for (int n = 3; n <= 8; ++n) ASSERT_EQ(run_program(dir.path(""), {std::to_string(n), "1", "1"}).status, 1);
        }
        for (int m = -10; m <= 10; ++m) {
            // The order counts (param1) of the runs of one sweep that write order m.
            std::vector<double> expected;
            for (int n = 2; n <= 8; ++n)
                if (m >= -n && m <= n) expected.push_back(n);
            for (const char* ext : c.written) {
                const std::string name = "res1.txt" + order_tag(m) + ext;
                SCOPED_TRACE(name);
                if (expected.empty()) {
                    EXPECT_FALSE(std::filesystem::exists(dir.path(name)));
                    continue;
                }
                std::vector<double> got;
                for (const std::string& line : records_of(dir.slurp(name))) got.push_back(first_value(line));
                EXPECT_EQ(got, expected);
            }
            for (const char* ext : c.unwritten)
                EXPECT_FALSE(std::filesystem::exists(dir.path("res1.txt" + order_tag(m) + ext)));
        }
        for (const std::string& name : bystanders) EXPECT_EQ(dir.slurp(name), "old\r\n") << name;
    }
}

// A stale name that is no regular file, a named pipe or a folder, is left alone by the fresh
// start; the run, which writes none of those orders, completes.
TEST(ResultFilesE2E, FreshStartLeavesNamesThatAreNoFiles) {
    struct Case {
        const char* what;
        int layout, i_eff;
        const char* name;
        bool pipe;  // else a folder
    };
    const Case cases[] = {
        {"named pipe, per-order file", 1, 0, "res1.txtm10.ree", true},
        {"folder, per-order file", 3, 0, "res1.txtm09.tee", false},
        {"named pipe, ellipsometric file", 2, 5, "res1.txt.tta", true},
        {"named pipe, summary file", -6, 0, "res1.txt", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        // The ellipsometric and summary runs write their stale name: their window holds no order.
        const bool writes_name = c.i_eff == 5 || c.layout < 0;
        put_run_files(dir, c.layout, c.i_eff, writes_name ? 5 : -10, writes_name ? 6 : 10);
        if (c.pipe) {
            ASSERT_EQ(::mkfifo(dir.path(c.name).c_str(), 0644), 0);
        } else {
            ASSERT_TRUE(std::filesystem::create_directory(dir.path(c.name)));
        }
        const Outcome o = run_program(dir.path(""), {"2", "1", "-1"}, std::chrono::seconds(20));
        EXPECT_FALSE(o.hung);
        EXPECT_EQ(o.status, 1) << o.out;
        const std::filesystem::file_status st = std::filesystem::status(dir.path(c.name));
        EXPECT_EQ(st.type(), c.pipe ? std::filesystem::file_type::fifo : std::filesystem::file_type::directory);
    }
}

// A summary file whose header could not be written is left empty; the next run that finds it
// empty writes the header, as for a new file, so that no file holds lines without a header.
TEST(ResultFilesE2E, EmptySummaryFileGetsItsHeader) {
    struct Case {
        const char* what;
        rlim_t first_run_limit;  // bytes; 0: no first run, the empty file is there before
    };
    const Case cases[] = {
        {"header refused by a file-size limit", 100},
        {"empty file left behind", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        put_run_files(dir, 6, 0);
        if (c.first_run_limit == 0) {
            dir.put("res1.txt", "");
        } else {
            const Outcome refused = run_program(dir.path(""), {"0.60", "0", "1"}, std::chrono::seconds(60),
                                                c.first_run_limit);
            EXPECT_EQ(refused.status, 38);
            ASSERT_FALSE(refused.lines.empty());
            EXPECT_EQ(refused.lines.back(), "fatal I/O error 38: error during write, unit 19, file res1.txt");
            EXPECT_EQ(dir.slurp("res1.txt"), "");
        }
        ASSERT_EQ(run_program(dir.path(""), {"0.61", "0", "1"}).status, 1);
        const std::vector<std::string> summary = records_of(dir.slurp("res1.txt"));
        ASSERT_EQ(summary.size(), 1u + 3);
        EXPECT_EQ(summary[0].substr(0, 18), "parameter    order");
        for (std::size_t k = 1; k < summary.size(); ++k) EXPECT_NEAR(first_value(summary[k]), 0.61, 1e-9);
    }
}

}  // namespace
}  // namespace vexint
