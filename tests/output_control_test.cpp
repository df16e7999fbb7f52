/*
 * Tests read_output_control, which reads the 17 records of an output-control file, forms the
 * result and matrix file names, prepares the result files and ends the run with a status and a
 * console message when a value cannot be used. ControlFile holds the records in file order, set
 * and cut alter them, and read writes them with CRLF endings into a scratch directory, opens that
 * file and reads it back at a given run index. Failing cases run inside stopped, which gives back
 * the exit status and the console text. Stale files placed in the directory beforehand show
 * whether, and how early, a run touched the result files.
 */
#include "driver/output_control.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "driver/files.hpp"
#include "driver/result_names.hpp"
#include "tests/test_support.hpp"

namespace vexint {
namespace {

// Blank-pads to name_size, the width the name fields come back with; a longer name is cut to that
// width.
std::string padded(std::string name) {
    name.resize(name_size, ' ');
    return name;
}

// The 17 records of an output-control file; the comments after the values are free text. The
// result base name is quoted: unquoted text would end at the first slash of a path.
struct ControlFile {
    // Record 1 sits at index 0.
    std::vector<std::string> records;

    // Record 4 gets the base name in quotes and record 15 the i_format value 3; records 11 to 14
    // are the matrix names and their partners, 16 the project switch and 17 the project name.
    explicit ControlFile(const std::string& fname_out)
        : records{"T       lfout",  "6       i_out", "F", "'" + fname_out + "'   result base name", "0", "F",
                  "-1      nop", "1", "0", "0", "mat_r", "x", "mat_t", "y", "3       i_format", "T", "proj.vpr"} {}

    // Record numbers start at 1; at() throws for record 0 or one beyond the current count, as
    // after cut. Returns the file so that calls chain.
    ControlFile& set(std::size_t record, std::string value) {
        records.at(record - 1) = std::move(value);
        return *this;
    }

    // Dropping trailing records makes the file end early, for end-of-file cases.
    ControlFile& cut(std::size_t n_records) {
        records.resize(n_records);
        return *this;
    }

    // Reads the file as the run does, from `dir`.
    OutputControl read(const ScratchDir& dir, int iter, int n_orders = 3) const {
        // Every record, the last one too, ends in CRLF.
        std::string text;
        for (const std::string& r : records) text += r + "\r\n";
        Reader file = open_input_or_fatal(17, dir.put("output.ctr", text), OpenMode::read_shared);
        OutputControl c = read_output_control(file, iter, n_orders);
        // The reader must have closed the file by the time it returns.
        EXPECT_FALSE(file.is_open());
        return c;
    }
};

TEST(OutputControl, EveryFieldInFileOrder) {
    ScratchDir dir;
    // Records 7 and 8 give nop_first and nop_last; record 2 is i_out, 5 i_eff and 6 lpercent.
    const OutputControl c = ControlFile(dir.path("res")).set(2, "6").set(5, "2").set(6, "T").set(7, "-4").set(8, "7").read(dir, 0);
    EXPECT_TRUE(c.lfout);
    EXPECT_EQ(c.i_out, 6);
    EXPECT_FALSE(c.l_info);
    EXPECT_EQ(c.fname_out, padded(dir.path("res")));
    EXPECT_EQ(c.i_eff, 2);
    EXPECT_TRUE(c.lpercent);
    EXPECT_EQ(c.nop_first, -4);
    EXPECT_EQ(c.nop_last, 7);
    EXPECT_EQ(c.fname_out_mat_r, padded("mat_r.rco"));
    EXPECT_EQ(c.fname_out_mat_t, padded("mat_t.tco"));
    // Record 15 holds 3, yet i_format reads back as -3.
    EXPECT_EQ(c.i_format, -3);
    EXPECT_TRUE(c.project_flag);
    EXPECT_EQ(c.fname_project, padded("proj.vpr"));
    // The summary file of the combined layout was prepared with its wide header.
    EXPECT_EQ(dir.slurp("res").substr(0, 26), "parameter    order        ");
}

TEST(OutputControl, RunIndexSuffix) {
    struct Case {
        std::string base;
        int iter;
        std::string name;
    };
    const std::string a256(256, 'a');
    // Run index 0 leaves the base as it is; any other index appends its absolute value and ".txt".
    // A 256-character base plus "7.txt" is 261 characters, which the 260-character cut turns into
    // "7.tx". With lfout F no file is prepared, so these names need not be usable.
    const Case cases[] = {
        {"res", 0, "res"},
        {"res", 7, "res7.txt"},
        {"res", -7, "res7.txt"},
        {"res", -1, "res1.txt"},
        {"res", 1234, "res1234.txt"},
        {"res", 10000, "res****.txt"},  // results to the console: the name is never used
        {"res.txt", 7, "res.txt7.txt"},
        {"my res", 5, "my res5.txt"},
        {"", 3, "3.txt"},
        {a256, 7, a256 + "7.tx"},       // cut to 260 characters, likewise never used
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.base << ", iter " << c.iter);
        ScratchDir dir;
        const OutputControl out = ControlFile(c.base).set(1, "F").read(dir, c.iter);
        EXPECT_EQ(out.fname_out, padded(c.name));
    }
}

// How the sign of i_out and the run index decide the fresh start, seen from the stale files.
TEST(OutputControl, FreshStartSelection) {
    struct Case {
        int iter;
        int i_out;
        bool fresh;
        int i_out_after;
    };
    // As the table gives it: at iter -1, a positive i_out of layouts 1 to 3 starts fresh and a
    // negative one does not; in the other cases a negative i_out starts fresh. i_out 0 does not,
    // and i_out always comes back as its absolute value.
    const Case cases[] = {
        {-1, 2, true, 2},  {-1, -2, false, 2}, {3, -2, true, 2}, {3, 2, false, 2},  {0, -1, true, 1},
        {-1, 3, true, 3},  {-1, 5, false, 5},  {-1, -5, true, 5}, {4, -5, true, 5}, {-1, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "iter " << c.iter << ", i_out " << c.i_out);
        ScratchDir dir;
        const std::string base = c.iter == 0 ? "res" : "res" + run_index_digits(c.iter) + ".txt";
        const int layout = c.i_out < 0 ? -c.i_out : c.i_out;
        // The stale file follows the layout: "000.rmm" after the base for layout 1, "000.tee" for
        // layouts 2 and 3, the base itself otherwise.
        const std::string stale = layout == 1 ? base + "000.rmm" : layout <= 3 ? base + "000.tee" : base;
        dir.put(stale, "old\r\n");
        const OutputControl out = ControlFile(dir.path("res")).set(2, std::to_string(c.i_out)).read(dir, c.iter);
        EXPECT_EQ(out.i_out, c.i_out_after);
        // name_end is the length of the base, and fname_out holds more characters after it.
        if (layout <= 3 && layout != 0) {
            // The per-order layouts leave their last name behind the base name.
            EXPECT_EQ(out.name_end, static_cast<int>(dir.path(base).size()));
            EXPECT_EQ(out.fname_out.substr(0, static_cast<std::size_t>(out.name_end)), dir.path(base));
        } else {
            EXPECT_EQ(out.fname_out, padded(dir.path(base)));
        }
        // A stale file that still exists with its old contents was kept.
        const bool kept = std::filesystem::exists(dir.path(stale)) && dir.slurp(stale) == "old\r\n";
        EXPECT_EQ(kept, !c.fresh);
    }
}

TEST(OutputControl, ResultsToTheConsolePrepareNothing) {
    ScratchDir dir;
    dir.put("res000.tee", "old\r\n");
    // i_out -2 at run index 0 would start fresh, but with results going to the console the stale
    // .tee file stays.
    OutputControl c = ControlFile(dir.path("res")).set(1, "F").set(2, "-2").set(15, "4").read(dir, 0);
    EXPECT_FALSE(c.lfout);
    EXPECT_EQ(c.i_out, 2);
    EXPECT_EQ(c.i_format, -4);
    EXPECT_EQ(dir.slurp("res000.tee"), "old\r\n");

    // The run-indexed name is still formed, but no file is created under it.
    c = ControlFile(dir.path("sum")).set(1, "F").set(2, "6").read(dir, 5);
    EXPECT_EQ(c.fname_out, padded(dir.path("sum5.txt")));
    EXPECT_FALSE(std::filesystem::exists(dir.path("sum5.txt")));
}

// Each selector's outermost meaningful values pass; those beyond end the run naming the value,
// before the fresh start of layout -4 would replace the summary file, and whether results go
// to files or to the console.
TEST(OutputControl, SelectorsWithoutMeaningEndTheRunBeforeAnyFile) {
    using Field = std::pair<std::size_t, const char*>;  // record, value
    // The bounds are ±6 for i_out, 0 to 6 for i_eff and 1 to 6 either sign for i_format, where 0
    // has no meaning.
    const Field meaningful[] = {{2, "-6"}, {2, "6"}, {5, "0"}, {5, "6"}, {15, "1"}, {15, "6"}, {15, "-1"}, {15, "-6"}};
    const Field meaningless[] = {{2, "7"},  {2, "-7"}, {2, "-2147483648"}, {5, "7"},
                                 {5, "-1"}, {15, "0"}, {15, "7"},          {15, "-2147483648"}};
    for (const char* lfout : {"T", "F"}) {
        for (const auto& [record, value] : meaningful) {
            SCOPED_TRACE(testing::Message() << "record " << record << ": " << value << ", lfout " << lfout);
            ScratchDir dir;
            // Record 2 is set to -4 before the field under test, so a case for record 2 replaces
            // it.
            static_cast<void>(ControlFile(dir.path("res")).set(1, lfout).set(2, "-4").set(record, value).read(dir, 0));
        }
        for (const auto& [record, value] : meaningless) {
            SCOPED_TRACE(testing::Message() << "record " << record << ": " << value << ", lfout " << lfout);
            ScratchDir dir;
            // A summary file that still reads "old" proves the run ended before the fresh start of
            // layout -4.
            dir.put("res", "old\r\n");
            const ControlFile file = ControlFile(dir.path("res")).set(1, lfout).set(2, "-4").set(record, value);
            const auto [status, console] = stopped([&] { file.read(dir, 0); });
            EXPECT_EQ(status, status_meaningless_selector);
            EXPECT_NE(console.find(std::string(" = ") + value + ", must lie in "), std::string::npos) << console;
            EXPECT_EQ(dir.slurp("res"), "old\r\n");
        }
    }
}

TEST(OutputControl, ProjectNameOnlyWithItsSwitch) {
    ScratchDir dir;
    // With the switch off, record 17 is not read: "0*x", which fails as a project name, and even a
    // missing record pass.
    OutputControl c = ControlFile("res").set(1, "F").set(16, "F").set(17, "0*x").read(dir, 0);
    EXPECT_FALSE(c.project_flag);
    EXPECT_EQ(c.fname_project, "");
    c = ControlFile("res").set(1, "F").set(16, "F").cut(16).read(dir, 0);
    EXPECT_FALSE(c.project_flag);
    // The switch left on at T with record 17 cut away ends with status 24.
    const auto [status, console] = stopped([&] { ControlFile("res").set(1, "F").cut(16).read(dir, 0); });
    EXPECT_EQ(status, 24);
    EXPECT_NE(console.find("end-of-file"), std::string::npos) << console;
}

TEST(OutputControl, MatrixNames) {
    struct Case {
        const char* first;
        const char* third;
        std::string mat_r;
        std::string mat_t;
    };
    // In this table a name starting with "0" comes back unchanged, while the others get ".rco" or
    // ".tco"; quotes let a name hold blanks and slashes.
    const Case cases[] = {
        {"0", "0", padded("0"), padded("0")},
        {"0", "t_mat", padded("0"), padded("t_mat.tco")},
        {"0abc", "'dir/t.x'", padded("0abc"), padded("dir/t.x.tco")},
        {"'r mat'", "0", padded("r mat.rco"), padded("0")},
    };
    for (const Case& c : cases) {
        ScratchDir dir;
        const OutputControl out = ControlFile("res").set(1, "F").set(11, c.first).set(13, c.third).read(dir, 0);
        EXPECT_EQ(out.fname_out_mat_r, c.mat_r) << c.first;
        EXPECT_EQ(out.fname_out_mat_t, c.mat_t) << c.third;
    }
}

TEST(OutputControl, FailuresEndTheRunWithTheirMessage) {
    struct Case {
        std::size_t record;
        std::string value;
        const char* message;
        int status;
    };
    // Records 7 to 10 share one message and status 58, records 11 to 14, 16 and 17 share status
    // 59, and 257- or 258-character matrix names give status 93.
    const Case cases[] = {
        {1, "x", "read error: lfout", 51},           {2, "two", "read error: i_out", 52},
        {3, "x", "read error: l_info", 53},          {4, "0*x", "read error: fname_out", 54},
        {5, "1.5", "read error: i_eff", 55},         {6, "7", "read error: lpercent", 57},
        {7, "x", "read error: nop", 58},             {8, "x", "read error: nop", 58},
        {9, "x", "read error: nop", 58},             {10, "x", "read error: nop", 58},
        {11, "0*x", "read error: fname out_mat", 59}, {12, "0*x", "read error: fname out_mat", 59},
        {13, "0*x", "read error: fname out_mat", 59}, {14, "0*x", "read error: fname out_mat", 59},
        {15, "x", "read error: i_format", 56},       {16, "x", "read error: fname out_mat", 59},
        {17, "0*x", "read error: fname out_mat", 59},
        {11, std::string(257, 'm'), "error: fname out_mat too long for its extension", 93},
        {13, std::string(258, 'm'), "error: fname out_mat too long for its extension", 93},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "record " << c.record << ": " << c.message);
        ScratchDir dir;
        const auto [status, console] =
            stopped([&] { ControlFile(dir.path("res")).set(1, "F").set(c.record, c.value).read(dir, 0); });
        EXPECT_EQ(status, c.status);
        // The console holds nothing but two blanks, the message and CRLF.
        EXPECT_EQ(console, std::string("  ") + c.message + "\r\n");
    }
}

TEST(OutputControl, NamesThatCannotBeFormedEndTheRunBeforeAnyFile) {
    struct Case {
        const char* what;
        std::string base;
        int iter;
        const char* message;
        int status;
    };
    // A 256-character base has no room for the run index, and a 254-character one at index 0 has
    // none for a tag; an index beyond four digits fails either sign.
    const Case cases[] = {
        {"run index beyond four digits", "res", 10000, "error: run index beyond 9999 for result files (iter)", 92},
        {"run index beyond four digits, negative", "res", -12345, "error: run index beyond 9999 for result files (iter)",
         92},
        {"no room for the run index", std::string(256, 'a'), 7, "error: fname_out too long for the run index", 91},
        {"no double blank", std::string(260, 'a'), 1, "error: fname_out too long for the run index", 91},
        {"no room for a tag", std::string(254, 'a'), 0, "result file name too long: aaa", status_result_name_too_long},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        dir.put("keep.tee", "old\r\n");
        const auto [status, console] =
            stopped([&] { ControlFile(c.base).set(2, "-2").read(dir, c.iter); });
        EXPECT_EQ(status, c.status);
        // Checks only that the console begins with the message; the too-long message goes on with
        // the name.
        EXPECT_EQ(console.rfind(std::string("  ") + c.message, 0), 0u) << console;
        // An untouched "keep.tee" shows that the run ended before any file was prepared.
        EXPECT_EQ(dir.slurp("keep.tee"), "old\r\n");
    }
}

// ".rco" and ".tco" must fit into the 260 characters behind the name; a matrix name that leaves
// no room ends the run, the first and the third alike.
TEST(OutputControl, MatrixNameWithoutRoomForItsExtension) {
    // A 256-character name plus four extension characters makes exactly 260; 257 is one too many.
    const std::string fits(256, 'a'), too_long(257, 'a');
    {
        ScratchDir dir;
        const OutputControl out = ControlFile("res").set(1, "F").set(11, fits).set(13, fits).read(dir, 0);
        EXPECT_EQ(out.fname_out_mat_r, fits + ".rco");
        EXPECT_EQ(out.fname_out_mat_t, fits + ".tco");
    }
    for (const std::size_t record : {11u, 13u}) {
        SCOPED_TRACE(record);
        ScratchDir dir;
        const auto [status, console] =
            stopped([&] { ControlFile("res").set(1, "F").set(record, too_long).read(dir, 0); });
        EXPECT_EQ(status, status_mat_name_too_long);
        EXPECT_EQ(console, "  error: fname out_mat too long for its extension\r\n");
    }
}

TEST(OutputControl, FailedPreparation) {
    ScratchDir dir;
    // A base in a directory that does not exist makes preparation fail with status 90.
    const auto [status, console] = stopped([&] { ControlFile(dir.path("no_dir/sum")).read(dir, 0); });
    EXPECT_EQ(status, 90);
    EXPECT_EQ(console, "  error output initialization\r\n");
}

}  // namespace
}  // namespace vexint
