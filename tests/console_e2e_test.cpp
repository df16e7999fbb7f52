// The built program whose console cannot take its records, started by a shell as a user starts
// it: a full device, a closed standard output, a file-size limit on the file that holds the
// console. The run ends with status 97 and its message on standard error, never with the
// status of a completed run; where the console is a regular file it ends with a whole line.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/program_run.hpp"
#include "tests/result_file_support.hpp"
#include "tests/test_support.hpp"

namespace vexint {
namespace {

const std::string console_error = "  write error console (standard output)\r\n";
const std::string prompt = "hit any key to finish\r\n";

// The whole lines of `full` that lie within its first `limit` bytes.
std::string whole_lines(const std::string& full, std::size_t limit) {
    const std::size_t end = limit < 2 ? std::string::npos : full.rfind("\r\n", limit - 2);
    return end == std::string::npos ? std::string() : full.substr(0, end + 2);
}

TEST(ConsoleE2E, ConsoleThatCannotTakeARecordEndsTheRun) {
    struct Case {
        const char* what;
        bool lfout;
        bool stack_missing;  // the run fails on its own: its message is the last record
        // How the shell runs the program; console.txt is the console when it is a file.
        const char* script;
        // The file-size limit (bytes) from the console of a run without one; empty: none.
        std::function<std::size_t(const std::string& full)> limit;
        bool limit_in_script;  // the script sets it with ulimit (in blocks of 512 bytes)
        int status;
    };
    const std::function<std::size_t(const std::string&)> none;
    const char* to_file = "exec \"$VEXINT\" >console.txt 2>err.txt";
    const Case cases[] = {
        {"ulimit -f in the shell", false, false, "ulimit -f 2; exec \"$VEXINT\" >console.txt 2>err.txt",
         [](const std::string&) { return std::size_t{1024}; }, true, 97},
        // The trace line of the layers is written in pieces (open records); the whole line goes.
        {"limit inside a line of open records", false, false, to_file,
         [](const std::string& full) { return full.find("\r\nrti_link: ") + 2 + 20; }, false, 97},
        {"the closing prompt", false, false, to_file, [](const std::string& full) { return full.size() - 1; }, false,
         97},
        {"full device", false, false, "\"$VEXINT\" >/dev/full 2>err.txt", none, false, 97},
        {"closed standard output", false, false, "\"$VEXINT\" >&- 2>err.txt", none, false, 97},
        // The console carries the run's record when results go to files too.
        {"full device, results to files", true, false, "\"$VEXINT\" >/dev/full 2>err.txt", none, false, 97},
        // A run that fails keeps its status; its message goes to standard error instead.
        {"message of a failed run", false, true, to_file, [](const std::string& full) { return full.size() - 1; },
         false, 112},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        put_grating_run_files(dir, grating_outctl(c.lfout, 6, 1, "-10\n10", "0", "", true));
        if (c.stack_missing) dir.put("vexint.ctr", "input.txt\nno_stack.txt\noutctl.txt\n");
        if (!c.limit) {
            EXPECT_EQ(run_shell(dir.path(""), c.script).status, c.status);
            EXPECT_EQ(dir.slurp("err.txt"), console_error);
            EXPECT_FALSE(std::filesystem::exists(dir.path("res"))) << "results written";
            continue;
        }
        // The console of a run that can write all of it.
        ASSERT_EQ(run_shell(dir.path(""), "exec \"$VEXINT\" >full.txt").status, c.stack_missing ? 112 : 1);
        const std::string full = dir.slurp("full.txt");
        if (!c.stack_missing) {
            ASSERT_EQ(full.substr(full.size() - prompt.size()), prompt);
        }
        const std::size_t limit = c.limit(full);
        const Outcome o = run_shell(dir.path(""), c.script, std::chrono::seconds(60),
                                    c.limit_in_script ? RLIM_INFINITY : limit);
        EXPECT_EQ(o.status, c.status);
        // The head of the whole console, to the last line that fits whole.
        const std::string console = dir.slurp("console.txt");
        EXPECT_EQ(console.size(), whole_lines(full, limit).size());
        EXPECT_TRUE(full.compare(0, console.size(), console) == 0) << "not the head of the console";
        // The record that did not fit: the run's own message, or the console's.
        EXPECT_EQ(dir.slurp("err.txt"), c.status == 97 ? console_error : full.substr(console.size()));
    }
}

}  // namespace
}  // namespace vexint
