// Which files the built program opens for the names of its input files: one rule for every
// name, read or written, from "vexint.ctr", a stack file or the output-control file. A name
// ends at its first double blank, and a backslash is a folder separator.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/program_run.hpp"
#include "tests/result_file_support.hpp"
#include "tests/test_support.hpp"

namespace vexint {
namespace {

// A glass substrate under air, orders -1 to 1.
std::map<std::string, std::string> base_files() {
    return {
        {"vexint.ctr", "input.txt\nstack.txt\noutctl.txt\n"},
        {"input.txt", "-1\n1\n10.0\n0.0\n0.6328\nT\nT\n"},
        {"stack.txt", "1D_Stack\n0.5\n0\n0\n(1.0,0.0)\n0.0\n0\n(1.5,0.0)\n0.0\n"},
        {"outctl.txt", "F\n6\nF\nres\n0\nF\n-1\n1\n0\n0\n0\n0\n0\n0\n1\nF\n"},
    };
}

// The output-control file: results to files by `i_out`, base name `fname_out`, matrix name
// `mat_r`, project name `project` (none when empty).
std::string outctl(int i_out, const std::string& fname_out, const std::string& mat_r, const std::string& project) {
    return "T\n" + std::to_string(i_out) + "\nF\n" + fname_out + "\n0\nF\n-1\n1\n0\n0\n" + mat_r + "\n0\n0\n0\n1\n" +
           (project.empty() ? "F\n" : "T\n" + project + "\n");
}

const std::string table = "title\n2\n500 1.5 0\n700 1.5 0\n";

TEST(FileNamesE2E, OneRuleForEveryName) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::map<std::string, std::string> changes;     // files replaced or added
        std::vector<std::string> folders;                // made before the run
        std::map<std::string, std::size_t> records;      // files the run leaves, by record count
        std::vector<std::string> absent;                 // names the run must not create
    };
    const Case cases[] = {
        {"name from vexint.ctr, cut at its double blank",
         {},
         {{"vexint.ctr", "input.txt\n'st  ack.txt'\noutctl.txt\n"}, {"st", base_files()["stack.txt"]}},
         {},
         {},
         {}},
        {"table name, cut at its double blank",
         {},
         {{"stack.txt", "1D_Stack\n0.5\n0\n0\n(1.0,0.0)\n0.0\n1\n'ta  ble.nk'\n0.0\n"}, {"ta", table}},
         {},
         {},
         {}},
        {"output names, cut at their double blank",
         {},
         {{"outctl.txt", outctl(6, "'re  s'", "'m  at'", "'pr  oj.vpr'")}},
         {},
         {{"re", 4}, {"m.rco", 7 + 36}, {"pr", 0}},
         {"re  s", "m  at.rco", "pr  oj.vpr"}},
        {"input names with backslashes",
         {},
         {{"vexint.ctr", "in\\input.txt\nin\\sub\\stack.txt\nin\\outctl.txt\n"},
          {"in/input.txt", base_files()["input.txt"]},
          {"in/sub/stack.txt", base_files()["stack.txt"]},
          {"in/outctl.txt", base_files()["outctl.txt"]}},
         {"in", "in/sub"},
         {},
         {}},
        {"output names with backslashes",
         {},
         {{"outctl.txt", outctl(6, "out\\res", "out\\m", "out\\p.vpr")}},
         {"out"},
         {{"out/res", 4}, {"out/m.rco", 7 + 36}, {"out/p.vpr", 0}, {"energy_error.txt", 1}},
         {"out\\res", "out\\m.rco", "out\\p.vpr"}},
        // The fresh start deletes the stale file in the folder; the run then writes its line.
        {"per-order names with backslashes",
         {"0.6328", "0", "-1"},
         {{"outctl.txt", outctl(1, "out\\res", "0", "")}, {"out/res1.txt000.rem", "stale\r\n"}},
         {"out"},
         {{"out/res1.txtm01.ree", 1}, {"out/res1.txt000.rem", 1}, {"out/res1.txtp01.rmm", 1}},
         {"out\\res1.txtm01.ree", "out\\res1.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        for (const std::string& folder : c.folders) std::filesystem::create_directory(dir.path(folder));
        std::map<std::string, std::string> files = base_files();
        for (const auto& [name, text] : c.changes) files[name] = text;
        for (const auto& [name, text] : files) dir.put(name, text);
        const Outcome o = run_program(dir.path(""), c.args);
        EXPECT_EQ(o.status, 1) << o.out;
        for (const auto& [name, count] : c.records) {
            EXPECT_TRUE(std::filesystem::exists(dir.path(name))) << name;
            // The project block's record count depends on the propagating orders: any.
            if (count != 0) {
                EXPECT_EQ(records_of(dir.slurp(name)).size(), count) << name;
            }
        }
        for (const std::string& name : c.absent) EXPECT_FALSE(std::filesystem::exists(dir.path(name))) << name;
    }
}

}  // namespace
}  // namespace vexint
