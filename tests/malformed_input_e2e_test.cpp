// Numbers that cannot be read as written, and output selectors without a meaning, run through the
// built program: each ends with a message naming the argument, file or field and the text, never
// with a run of a value left as it was or of a number cut at a comma.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/program_run.hpp"
#include "tests/test_support.hpp"

namespace vexint {
namespace {

namespace fs = std::filesystem;

// Joins the records with a newline after each one, the last included, so an empty list gives an
// empty string.
std::string lines(const std::vector<std::string>& l) {
    std::string s;
    for (const auto& x : l) s += x + "\n";
    return s;
}

// Seven records of plainly written values, with record `line` (0-based) replaced by `text`. at()
// throws for a line of 7 or more, which fails the test instead of writing a short file. For
// example, input_with(2, "30,5") puts the comma value where "10.0" stands, the record the refusal
// cases call theta_i.
std::string input_with(std::size_t line, const std::string& text) {
    std::vector<std::string> l{"-3", "3", "10.0", "20.0", "0.6328", "T", "F"};
    l.at(line) = text;
    return lines(l);
}

// A stack with the given head values (period, superstrate material, d_sup) and layer entries.
std::string stack(const std::vector<std::string>& layers, const std::string& perd = "0.5",
                  const std::string& superstrate = "0\n(1.0,0.0)", const std::string& d_sup = "0.0") {
    // The count record is 1 whenever `layers` is non-empty, because the vector holds the records
    // of a single layer entry. `superstrate` may span several records, as in "3\n1,5\n0\n0", a
    // model with its coefficients.
    std::vector<std::string> l{"1D_Stack", perd, std::to_string(layers.empty() ? 0 : 1), superstrate, d_sup,
                               "0",        "(1.5,0.0)", "0.0"};
    l.insert(l.end(), layers.begin(), layers.end());
    return lines(l);
}

// A layer entry whose fifth record is the segment boundary and whose last record is the thickness
// line. That line may carry a slant angle after a blank, as in "0.3 30".
std::vector<std::string> grating(const std::string& boundary, const std::string& thickness_line) {
    return {"4", "2", "0", "(1.0,0.0)", boundary, "0", "(1.5,0.0)", "0.5", thickness_line};
}

// Sixteen output-control records. When `line` is 0, `text` replaces `lfout`. Record 3 names a
// result file, which the window test expects the run to create.
std::string outctl_with(std::size_t line, const std::string& text, const std::string& lfout = "F") {
    std::vector<std::string> l{lfout, "6", "F", "res", "0", "F", "-2", "2", "0", "0", "0", "0", "0", "0", "1", "F"};
    l.at(line) = text;
    return lines(l);
}

using Files = std::map<std::string, std::string>;

// Every run starts from these files, and a case's changes replace or add files by name. The
// control file lists the three input names in the order the program reads them.
Files base_files() {
    return {
        {"vexint.ctr", "input.txt\nstack.txt\noutctl.txt\n"},
        {"input.txt", input_with(0, "-3")},
        {"stack.txt", stack(grating("0.25", "0.3"))},
        {"outctl.txt", outctl_with(0, "F")},
    };
}

struct RunResult {
    Outcome outcome;
    std::set<std::string> made;  // files in the run's directory that it did not start with
};

// Each call gets its own ScratchDir, so no file outlives a case. `made` holds only names that were
// not written beforehand, so a run that overwrote one of its inputs would not show up there.
RunResult run(const std::vector<std::string>& args, const Files& changes) {
    ScratchDir dir;
    Files files = base_files();
    for (const auto& [name, text] : changes) files[name] = text;
    for (const auto& [name, text] : files) dir.put(name, text);
    RunResult r{run_program(dir.path(""), args), {}};
    for (const auto& entry : fs::directory_iterator(dir.path("")))
        if (!files.count(entry.path().filename().string())) r.made.insert(entry.path().filename().string());
    return r;
}

// Strips trailing spaces only; tabs and carriage returns stay.
std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

struct Refusal {
    const char* what;
    std::vector<std::string> args;
    Files files;
    std::string message;  // the run's last console line, trailing blanks aside
    int status;
};

// For each case, checks the exit status, the last console line with trailing blanks dropped, and
// that no new file appeared. ASSERT_FALSE returns from this helper, so a run without console
// output skips the remaining cases.
void expect_refusals(const std::vector<Refusal>& cases) {
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult r = run(c.args, c.files);
        EXPECT_EQ(r.outcome.status, c.status) << r.outcome.out;
        ASSERT_FALSE(r.outcome.lines.empty());
        EXPECT_EQ(rtrim(r.outcome.lines.back()), c.message);
        EXPECT_TRUE(r.made.empty()) << "a file was written";
    }
}

// Runs that complete alike: each variant against a reference of plainly written values.
struct Alike {
    // Both argument lists and both file sets go through run(), so empty files mean the base files
    // unchanged.
    const char* what;
    std::vector<std::string> args, reference_args;
    Files files, reference_files;
};

// Both runs must end with status 1 and print the same number of lines. Lines from index 10 on must
// match exactly, so differently written values only pass if they produce the same results.
void expect_alike(const std::vector<Alike>& cases) {
    for (const Alike& c : cases) {
        SCOPED_TRACE(c.what);
        const RunResult variant = run(c.args, c.files);
        const RunResult reference = run(c.reference_args, c.reference_files);
        EXPECT_EQ(variant.outcome.status, 1) << variant.outcome.out;
        EXPECT_EQ(reference.outcome.status, 1) << reference.outcome.out;
        // From the parameter line on; the echo of argument 1 shows the text as given.
        ASSERT_GT(variant.outcome.lines.size(), 12u);
        ASSERT_EQ(variant.outcome.lines.size(), reference.outcome.lines.size());
        for (std::size_t i = 10; i < variant.outcome.lines.size(); ++i)
            EXPECT_EQ(variant.outcome.lines[i], reference.outcome.lines[i]) << "line " << i;
    }
}

// Two leading blanks, as every console message below has them.
const std::string bad_argument = "  Error: argument ";

// Every case ends with status 132. The message gives the argument's 1-based position and echoes
// the whole argument as typed, inner blank included ("0.5 2"). 1e999 overflows a double and
// 4294967296 is 2^32, so both are refused instead of being clipped. "2.0" and "1e2" are refused
// for an integer even though their values are whole.
TEST(MalformedInputE2E, ArgumentsThatAreNoNumberOfTheirKind) {
    expect_refusals({
        {"a word for the order count", {"ten", "1"}, {}, bad_argument + "1 is not a number (command line): ten", 132},
        {"a letter O for a zero", {"3O", "2"}, {}, bad_argument + "1 is not a number (command line): 3O", 132},
        {"a letter after the value", {"0.5x", "0"}, {}, bad_argument + "1 is not a number (command line): 0.5x", 132},
        {"two values in one argument", {"0.5 2", "0"}, {}, bad_argument + "1 is not a number (command line): 0.5 2",
         132},
        {"a decimal comma", {"0,5", "0"}, {}, bad_argument + "1 is not a number (command line): 0,5", 132},
        {"beyond double range", {"1e999", "0"}, {}, bad_argument + "1 is not a number (command line): 1e999", 132},
        {"a slash", {"/", "0"}, {}, bad_argument + "1 is not a number (command line): /", 132},
        {"selector a word", {"0.5", "x"}, {}, bad_argument + "2 is not an integer (command line): x", 132},
        {"selector a real", {"45", "2.0"}, {}, bad_argument + "2 is not an integer (command line): 2.0", 132},
        {"selector beyond 32 bits", {"0.5", "4294967296"}, {},
         bad_argument + "2 is not an integer (command line): 4294967296", 132},
        {"run index a real", {"0.5", "0", "3.0"}, {}, bad_argument + "3 is not an integer (command line): 3.0", 132},
        {"run index with an exponent", {"0.5", "0", "1e2"}, {},
         bad_argument + "3 is not an integer (command line): 1e2", 132},
        {"second value", {"0.5", "0", "1", "0.7nm"}, {}, bad_argument + "4 is not a number (command line): 0.7nm",
         132},
        {"second selector", {"0.5", "0", "1", "30", "two"}, {},
         bad_argument + "5 is not an integer (command line): two", 132},
    });
}

// Each variant must yield the same results as plain writing. " +8D-1 " reads as 0.8, with D taken
// as an exponent letter and the blanks ignored. An empty or blank run index or selector keeps 0.
// The long number is 8e-141 times 1e140 = 0.8, so reading only its first 128 characters would give
// a different value.
TEST(MalformedInputE2E, ArgumentsThatRead) {
    expect_alike({
        {"signs, exponent letters and blanks around", {" +8D-1 ", "+0", "-7 "}, {"0.8", "0", "-7"}, {}, {}},
        {"point first or last", {".5", "1"}, {"0.5", "1"}, {}, {}},
        {"an empty run index keeps 0", {"0.8", "0", ""}, {"0.8", "0", "0"}, {}, {}},
        {"an empty selector keeps 0", {"0.8", " "}, {"0.8", "0"}, {}, {}},
        {"a number longer than 128 characters, read in full", {"0." + std::string(140, '0') + "8e140", "0"},
         {"0.8", "0"}, {}, {}},
    });
}

// Shared prefix; the file in parentheses and the offending token follow it.
const std::string comma_in = "  Error: decimal comma in a number ";

// Every case ends with status 133 and names the file that holds the value, seq.txt for the
// sequence entry. Only the token containing the comma is echoed. "-1,5e1  phi_i" reports -1,5e1,
// and "0,3 30" reports 0,3.
TEST(MalformedInputE2E, DecimalCommasInOneRealEndTheRun) {
    expect_refusals({
        {"theta_i", {}, {{"input.txt", input_with(2, "30,5")}}, comma_in + "(input.txt): 30,5", 133},
        {"phi_i with an exponent", {}, {{"input.txt", input_with(3, "-1,5e1  phi_i")}},
         comma_in + "(input.txt): -1,5e1", 133},
        {"lambda", {}, {{"input.txt", input_with(4, "0,6328")}}, comma_in + "(input.txt): 0,6328", 133},
        {"perd", {}, {{"stack.txt", stack({}, "1,5")}}, comma_in + "(stack.txt): 1,5", 133},
        {"d_sup", {}, {{"stack.txt", stack({}, "0.5", "0\n(1.0,0.0)", "0,0")}}, comma_in + "(stack.txt): 0,0", 133},
        {"dispersion coefficient", {}, {{"stack.txt", stack({}, "0.5", "3\n1,5\n0\n0")}},
         comma_in + "(stack.txt): 1,5", 133},
        {"layer thickness", {}, {{"stack.txt", stack({"1", "0", "(1.2,0.0)", "0,3"})}},
         comma_in + "(stack.txt): 0,3", 133},
        {"grating thickness", {}, {{"stack.txt", stack(grating("0.25", "0,3"))}}, comma_in + "(stack.txt): 0,3", 133},
        {"grating thickness before a slant angle", {}, {{"stack.txt", stack(grating("0.25", "0,3 30"))}},
         comma_in + "(stack.txt): 0,3", 133},
        {"slant angle", {}, {{"stack.txt", stack(grating("0.25", "0.3 30,5"))}}, comma_in + "(stack.txt): 30,5", 133},
        {"segment boundary", {}, {{"stack.txt", stack(grating("0,25", "0.3"))}}, comma_in + "(stack.txt): 0,25", 133},
        {"relief amplitude", {}, {{"stack.txt", stack({"3", "(1.0,0.0)", "(1.5,0.0)", "0.0", "0,01"})}},
         comma_in + "(stack.txt): 0,01", 133},
        {"fak_thick", {}, {{"stack.txt", stack({"8", "seq.txt", "1,5"})}, {"seq.txt", "1D_Stack_Sequence\n0\n"}},
         comma_in + "(stack.txt): 1,5", 133},
        {"thickness in a sequence file", {},
         {{"stack.txt", stack({"8", "seq.txt", "1.0"})}, {"seq.txt", "1D_Stack_Sequence\n1\n1\n0\n(1.2,0.0)\n0,1\n"}},
         comma_in + "(seq.txt): 0,1", 133},
    });
}

// A comma followed by a blank, by a word or by the end of the record separates values instead of
// making a decimal. These variants must therefore match the reference, which is the base files
// whenever reference_files is empty.
TEST(MalformedInputE2E, CommasThatSeparateReadAsBefore) {
    // Reference table: a title, the row count, then wavelength, n and k separated by blanks.
    const std::string nk = "title\n2\n400 1.3 0\n700 1.4 0\n";
    expect_alike({
        {"a comment after a comma and a blank", {}, {}, {{"input.txt", input_with(2, "10.0, theta_i")}}, {}},
        {"a comma at the end", {}, {}, {{"input.txt", input_with(2, "10.0,")}}, {}},
        {"a comma and a word", {}, {}, {{"stack.txt", stack(grating("0.25,boundary", "0.3"))}}, {}},
        {"a slant angle after a comma and a blank", {}, {},
         {{"stack.txt", stack(grating("0.25", "0.3, 30"))}}, {{"stack.txt", stack(grating("0.25", "0.3 30"))}}},
        {"table rows, three values a record", {}, {},
         {{"stack.txt", stack({}, "0.5", "1\nt.nk")}, {"t.nk", "title\n2\n400,1.3,0\n700,1.4,0\n"}},
         {{"stack.txt", stack({}, "0.5", "1\nt.nk")}, {"t.nk", nk}}},
    });
}

// Each selector outside its range ends the run with status 134, for both values of record 0.
// i_format 0 lies in neither of its two ranges.
TEST(MalformedInputE2E, OutputSelectorsWithoutMeaning) {
    struct Selector {
        std::size_t line;  // 0-based record of the output-control file
        const char* value;
        const char* message;
    };
    const Selector selectors[] = {
        {1, "9", "i_out = 9, must lie in -6 .. 6 (output control)"},
        {1, "-7", "i_out = -7, must lie in -6 .. 6 (output control)"},
        {4, "8", "i_eff = 8, must lie in 0 .. 6 (output control)"},
        {4, "-1", "i_eff = -1, must lie in 0 .. 6 (output control)"},
        {14, "9", "i_format = 9, must lie in 1 .. 6 or -6 .. -1 (output control)"},
        {14, "0", "i_format = 0, must lie in 1 .. 6 or -6 .. -1 (output control)"},
    };
    // The message doubles as the case label for SCOPED_TRACE.
    std::vector<Refusal> cases;
    for (const char* lfout : {"T", "F"})
        for (const Selector& s : selectors)
            cases.push_back({s.message, {}, {{"outctl.txt", outctl_with(s.line, s.value, lfout)}},
                             std::string("  Error: ") + s.message, 134});
    expect_refusals(cases);
}

// A window outside the run's orders is no fault: a sweep over the order count may start below it.
TEST(MalformedInputE2E, WindowOutsideTheOrdersStillCompletes) {
    // i_out is 4 and records 6 and 7 set the window 7 .. 9. The test's comment places this window
    // outside the run's orders.
    const RunResult r = run({}, {{"outctl.txt", "T\n4\nF\nres\n0\nF\n7\n9\n0\n0\n0\n0\n0\n0\n1\nF\n"}});
    EXPECT_EQ(r.outcome.status, 1) << r.outcome.out;
    // The run still writes energy_error.txt and the file "res" named in record 3, and nothing
    // else.
    EXPECT_EQ(r.made, (std::set<std::string>{"energy_error.txt", "res"}));
}

}  // namespace
}  // namespace vexint
