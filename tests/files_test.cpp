/*
 * Exercises the driver's file and console layer: how blank-padded names are measured, how each
 * OpenMode treats a missing or existing file, closing with and without deletion, the fatal reports
 * that end a run, and how formatted, free-format and open records reach a file or the console.
 * Each file test works in its own ScratchDir, creating inputs with put and reading results back
 * whole with slurp, while stopped runs a call that ends the run and returns its status and console
 * text. Every expected record ends in "\r\n".
 */
#include "driver/files.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "driver/console.hpp"
#include "tests/test_support.hpp"

namespace vexint {
namespace {

// Blank-fills to name_size so each case carries the trailing blanks of a fixed-width name field.
std::string padded(std::string name) {
    name.resize(name_size, ' ');
    return name;
}

// A name ends at its first double blank or at the end of the text, and trailing blanks are not
// counted: "a  b" gives 1, " res" gives 4 because a single blank belongs to the name, and 259 x's
// plus one blank gives 259.
TEST(Names, NameLength) {
    struct Case {
        std::string name;
        int length;
    };
    const Case cases[] = {
        {padded("res"), 3},
        {padded(""), 0},
        {padded("  res"), 0},             // two leading blanks: the name is empty
        {padded(" res"), 4},              // a single blank belongs to the name
        {padded("my res.txt"), 10},
        {padded("a  b"), 1},
        {std::string(260, 'x'), 260},     // no double blank: the whole text
        {std::string(259, 'x') + " ", 259},
        {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(name_length(c.name), c.length) << '[' << c.name << ']';
}

// Taken together, the cases show that the two existing modes refuse a missing file, the
// new_or_existing modes create it, and only the append modes keep "old" ahead of the new record.
struct OutputModeCase {
    OpenMode mode;
    bool exists;          // the file holds "old" before the open
    bool opens;
    const char* content;  // after one record "new" has been written
};

TEST(OpenModes, Writing) {
    const OutputModeCase cases[] = {
        {OpenMode::existing, false, false, ""},
        {OpenMode::existing, true, true, "new\r\n"},
        {OpenMode::existing_append, false, false, ""},
        {OpenMode::existing_append, true, true, "old\r\nnew\r\n"},
        {OpenMode::new_or_existing, false, true, "new\r\n"},
        {OpenMode::new_or_existing, true, true, "new\r\n"},
        {OpenMode::new_or_existing_append, false, true, "new\r\n"},
        {OpenMode::new_or_existing_append, true, true, "old\r\nnew\r\n"},
    };
    for (const OutputModeCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(c.mode) << ", exists " << c.exists);
        ScratchDir dir;
        if (c.exists) dir.put("out.txt", "old\r\n");
        std::optional<OutFile> f = open_output(20, dir.path("out.txt"), c.mode);
        ASSERT_EQ(f.has_value(), c.opens);
        if (!c.opens) {
            // A refused open must not leave an empty file behind.
            EXPECT_FALSE(file_exists(dir.path("out.txt")));
            continue;
        }
        EXPECT_TRUE(f->write("(A)", {std::string_view("new")}));
        EXPECT_TRUE(f->close());
        EXPECT_EQ(dir.slurp("out.txt"), c.content);
    }
}

// A missing file fails in every mode except new_or_existing, which creates it empty;
// new_or_existing_append opens at the end, so even a file holding "5\n" reads as empty, and the
// last check shows that open left it unchanged.
TEST(OpenModes, Reading) {
    ScratchDir dir;
    for (const OpenMode mode : {OpenMode::read_shared, OpenMode::existing, OpenMode::existing_append})
        EXPECT_FALSE(open_input(15, dir.path("missing.txt"), mode).has_value());
    EXPECT_FALSE(file_exists(dir.path("missing.txt")));

    // A profile file that is not there is created empty, and its first read meets the end.
    std::optional<Reader> created = open_input(21, dir.path("profile.f1d"), OpenMode::new_or_existing);
    ASSERT_TRUE(created.has_value());
    EXPECT_TRUE(file_exists(dir.path("profile.f1d")));
    int n = 0;
    EXPECT_TRUE(created->read({&n}).end_of_file());

    dir.put("in.txt", "5\n");
    for (const OpenMode mode : {OpenMode::read_shared, OpenMode::existing, OpenMode::new_or_existing}) {
        std::optional<Reader> r = open_input(15, dir.path("in.txt"), mode);
        ASSERT_TRUE(r.has_value());
        ASSERT_TRUE(r->read({&n}).ok());
        EXPECT_EQ(n, 5);
    }
    std::optional<Reader> at_end = open_input(15, dir.path("in.txt"), OpenMode::new_or_existing_append);
    ASSERT_TRUE(at_end.has_value());
    EXPECT_TRUE(at_end->read({&n}).end_of_file());
    EXPECT_EQ(dir.slurp("in.txt"), "5\n");
}

// Opened for writing and closed again without a write: a "new or existing" file then holds
// exactly the records written since the open, none; the other modes leave the file as it was.
TEST(OpenModes, OpenedAndClosedWithoutWrite) {
    // Set beside the writing test, where existing ends with "new\r\n", the surviving "old" shows
    // that existing drops old content only once a record is written, while new_or_existing empties
    // the file even without a write.
    const std::pair<OpenMode, const char*> cases[] = {
        {OpenMode::new_or_existing, ""},
        {OpenMode::new_or_existing_append, "old\r\n"},
        {OpenMode::existing, "old\r\n"},
        {OpenMode::existing_append, "old\r\n"},
    };
    for (const auto& [mode, content] : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << static_cast<int>(mode));
        ScratchDir dir;
        dir.put("matrix.txt", "old\r\n");
        std::optional<OutFile> f = open_output(20, dir.path("matrix.txt"), mode);
        ASSERT_TRUE(f.has_value());
        EXPECT_TRUE(f->close());
        EXPECT_EQ(dir.slurp("matrix.txt"), content);
    }
}

TEST(OpenModes, TrailingBlanksOfANameAreNotPartOfIt) {
    ScratchDir dir;
    dir.put("in.txt", "7\n");
    // Padded to 260 characters; file_exists and open_input both cut the trailing blanks, and
    // name() reports the cut path.
    std::string padded = dir.path("in.txt");
    padded.resize(260, ' ');
    EXPECT_TRUE(file_exists(padded));
    std::optional<Reader> r = open_input(15, padded, OpenMode::read_shared);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->name(), dir.path("in.txt"));
}

TEST(OpenModes, DirectoryIsNoFile) {
    ScratchDir dir;
    // A directory fails both for reading and for an appending write.
    EXPECT_FALSE(open_input(15, dir.path(""), OpenMode::read_shared).has_value());
    EXPECT_FALSE(open_output(20, dir.path(""), OpenMode::new_or_existing_append).has_value());
}

TEST(CloseWithDelete, RemovesTheFile) {
    ScratchDir dir;
    dir.put("old.ree", "1\r\n");
    ASSERT_TRUE(file_exists(dir.path("old.ree")));
    std::optional<OutFile> f = open_output(20, dir.path("old.ree"), OpenMode::existing_append);
    ASSERT_TRUE(f.has_value());
    EXPECT_TRUE(f->close_delete());
    EXPECT_FALSE(file_exists(dir.path("old.ree")));
    // The first call closed the handle, so a second close_delete has nothing to act on.
    EXPECT_FALSE(f->close_delete());  // no longer open

    dir.put("table.nk", "title\n");
    std::optional<Reader> r = open_input(23, dir.path("table.nk"), OpenMode::existing);
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->close_delete());
    EXPECT_FALSE(file_exists(dir.path("table.nk")));

    // A Reader constructed directly from a string, not opened on a file, reports false.
    Reader buffer("text");
    EXPECT_FALSE(buffer.close_delete());
}

TEST(FatalReports, OpenFailures) {
    ScratchDir dir;
    const std::string missing = dir.path("vexint.ctr");
    // A missing input ends the run with status 29 and one record naming the error, the unit and
    // the full path; a directory ends it with status 36.
    auto [status, out] = stopped([&] { open_input_or_fatal(15, missing, OpenMode::read_shared); });
    EXPECT_EQ(status, 29);
    EXPECT_EQ(out, "fatal I/O error 29: file not found, unit 15, file " + missing + "\r\n");

    std::tie(status, out) = stopped([&] { open_input_or_fatal(15, dir.path(""), OpenMode::read_shared); });
    EXPECT_EQ(status, 36);
}

TEST(FatalReports, FailedWrite) {
    // /dev/full opens, but every write to it fails for lack of space; where it is absent, the test
    // is skipped.
    std::optional<OutFile> full = open_output(20, "/dev/full", OpenMode::new_or_existing_append);
    if (!full) GTEST_SKIP() << "no /dev/full";
    // write and print report the failure as false and let the run go on; only write_or_fatal ends
    // it, with status 38.
    EXPECT_FALSE(full->write("(A)", {std::string_view("header")}));
    EXPECT_FALSE(full->print({1.5}));
    const auto [status, out] = stopped([&] { full->write_or_fatal("(A)", {std::string_view("header")}); });
    EXPECT_EQ(status, 38);
    EXPECT_EQ(out, "fatal I/O error 38: error during write, unit 20, file /dev/full\r\n");
}

TEST(FileRecords, FormattedFreeFormatAndOpenRecords) {
    ScratchDir dir;
    std::optional<OutFile> f = open_output(22, dir.path("energy_error.txt"), OpenMode::new_or_existing_append);
    ASSERT_TRUE(f.has_value());
    // The $ leaves the record open, so the free-format record continues the line, its own leading
    // blank giving the gap after "rot"; print with no values then writes a bare "\r\n".
    EXPECT_TRUE(f->write("('rt_link : rot',$)", {}));
    EXPECT_TRUE(f->print({std::string_view("iter = "), 5}));
    EXPECT_TRUE(f->print({}));
    EXPECT_TRUE(f->close());
    EXPECT_EQ(dir.slurp("energy_error.txt"), "rt_link : rot iter =            5\r\n\r\n");
}

// Several processes append records of up to 20000 characters to one file at once; every
// record must arrive whole, none lost and none split by another's.
TEST(FileRecords, ParallelAppendsKeepRecordsWhole) {
    ScratchDir dir;
    const std::string path = dir.path("summary.txt");
    constexpr int writers = 4, records = 300;
    // Payload lengths run from 1 to 20000; for example, writer 1 and record 0 give 1 + 104729 %
    // 20000 = 4730 characters of 'b'.
    auto payload = [](int w, int k) { return std::string(1 + (k * 7919 + w * 104729) % 20000, char('a' + w)); };
    std::vector<pid_t> children;
    for (int w = 0; w < writers; ++w) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int status = 0;
            // Each record gets its own open, write and close, so the four processes interleave
            // record by record; any failure ends the loop with status 1, and _exit leaves without
            // running the exit handlers or stdio flushing inherited from the test process.
            for (int k = 0; k < records && status == 0; ++k) {
                std::optional<OutFile> f = open_output(19, path, OpenMode::new_or_existing_append);
                const std::string line = std::to_string(w) + " " + std::to_string(k) + " " + payload(w, k);
                if (!f || !f->write("(A)", {std::string_view(line)}) || !f->close()) status = 1;
            }
            ::_exit(status);
        }
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = -1;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string all = dir.slurp("summary.txt");
    std::map<int, int> next;  // per writer, the record expected next
    std::size_t start = 0, lines = 0;
    while (start < all.size()) {
        const std::size_t end = all.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "unterminated last record";
        const std::string line = all.substr(start, end - start);
        start = end + 2;
        ++lines;
        int w = -1, k = -1, used = 0;
        // %n stores the offset just past "w k " and is not counted in the return value, so a whole
        // record returns 2, and used marks where the payload starts.
        ASSERT_EQ(std::sscanf(line.c_str(), "%d %d %n", &w, &k, &used), 2) << line.substr(0, 40);
        ASSERT_TRUE(w >= 0 && w < writers);
        // Each writer's numbers must come 0, 1, 2 and so on, so no record is lost or repeated and
        // each process's records keep their order.
        EXPECT_EQ(k, next[w]++);
        ASSERT_TRUE(line.substr(static_cast<std::size_t>(used)) == payload(w, k)) << "record " << w << "/" << k;
    }
    EXPECT_EQ(lines, static_cast<std::size_t>(writers * records));
}

// The console pause, answered from a scripted input.

struct PauseCase {
    const char* answers;
    int prompts;           // times the text is shown
    const char* left_over; // what the pause leaves unread
};

// The pause shows its text, then reads lines until one is empty (a bare "\r\n" counts) or the
// input ends, showing the text again after each non-empty line: "abc\r\nxyz\n\nnever\n" prompts
// three times and leaves "never\n", while " \n\n" prompts twice because a blank is not empty.
TEST(ConsolePause, WaitsForAnEmptyLineOrTheEnd) {
    const PauseCase cases[] = {
        {"\n", 1, ""},
        {"\r\nnext\n", 1, "next\n"},
        {"abc\r\nxyz\n\nnever\n", 3, "never\n"},
        {" \n\n", 2, ""},
        {"", 1, ""},
        {"no line end", 2, ""},
    };
    for (const PauseCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.answers)));
        std::FILE* in = std::tmpfile();
        ASSERT_NE(in, nullptr);
        std::fputs(c.answers, in);
        std::rewind(in);
        testing::internal::CaptureStdout();
        console_pause("hit any key to finish", in);
        std::string expected;
        for (int k = 0; k < c.prompts; ++k) expected += "hit any key to finish\r\n";
        EXPECT_EQ(testing::internal::GetCapturedStdout(), expected);
        std::string rest;
        for (int ch = std::getc(in); ch != EOF; ch = std::getc(in)) rest += static_cast<char>(ch);
        EXPECT_EQ(rest, c.left_over);
        std::fclose(in);
    }
}

TEST(ConsoleRecords, OpenRecordsRunTogether) {
    testing::internal::CaptureStdout();
    console_write("('rt_link : rot',$)", {});
    console_write("('rti_link: sup',$)", {});
    console_print({std::string_view("iter = "), 5});
    console_print({});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "rt_link : rotrti_link: sup iter =            5\r\n\r\n");
}

TEST(ConsoleRecords, StopRunShowsTheMessage) {
    // A plain string is shown as a free-format record with the leading blank that adds, and the
    // second argument becomes the exit status; a Record from format_record is shown as it stands.
    auto [status, out] = stopped([] { stop_run(" Select 1D stack File ", 151); });
    EXPECT_EQ(status, 151);
    EXPECT_EQ(out, "  Select 1D stack File \r\n");
    std::tie(status, out) = stopped([] { stop_run(format_record("(A,A)", {std::string_view(" opening error:  "), std::string_view("in.txt")}), 111); });
    EXPECT_EQ(status, 111);
    EXPECT_EQ(out, " opening error:  in.txt\r\n");
}

}  // namespace
}  // namespace vexint
