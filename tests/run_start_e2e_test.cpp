// The built program, run in a fresh directory with small control, input and stack files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tests/program_run.hpp"
#include "tests/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using vexint::Outcome;
using vexint::run_program;

// Removes only trailing blanks, not tabs or other white space, so padded fixed-width records can
// be compared with short expected text.
std::string rtrim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Files of a run that ends normally: a bare substrate under the superstrate, results on the console.
std::map<std::string, std::optional<std::string>> base_files() {
    // A normal run under these files exits with status 1, as every passing test expects. The
    // control file names the input, stack and output-control files in that order. The stack has
    // period 0.5, no layers, a superstrate of index (1.0,0.0) and a substrate of (1.5,0.0).
    return {
        {"vexint.ctr", "input.txt\nstack.txt\noutctl.txt\n"},
        {"input.txt", "-2       iomin\n3        iomax\n10.0     theta_i\n20.0     phi_i\n"
                      "0.6328   lambda\nT        pol_te\nF        pol_tm\n"},
        {"stack.txt", "1D_Stack\n0.5       perd\n0         nlayer\n0\n(1.0,0.0)\n0.0       d_sup\n"
                      "0\n(1.5,0.0)\n0.0       d_sub\n"},
        {"outctl.txt", "F\n4\nF\nres\n0\nF\n-2\n3\n0\n0\n0\n0\n0\n0\n1\nF\n"},
    };
}

// Runs the program in a fresh directory holding the base files, of which `changes` replace,
// add (text) or remove (nullopt) some.
Outcome run(const std::vector<std::string>& args,
            const std::map<std::string, std::optional<std::string>>& changes = {}) {
    // Each call gets its own directory, so files written or left out by one case cannot reach
    // another.
    vexint::ScratchDir dir;
    auto files = base_files();
    // A change with a known name overwrites that base file, and a new name adds one. A nullopt is
    // stored too, and is then skipped below, which is how a file is left out.
    for (const auto& [name, text] : changes) files[name] = text;
    for (const auto& [name, text] : files) {
        if (!text) continue;
        // Names such as "data/input.txt" or "tables/glass.nk" need their folders before the file
        // can be written.
        fs::create_directories(fs::path(dir.path(name)).parent_path());
        dir.put(name, *text);
    }
    // The scratch directory itself is passed, so the relative names in the control file resolve
    // against it.
    return run_program(dir.path(""), args);
}

// Value and line changes of the base input and stack files.
std::string input_with(int line, const std::string& text) {
    // `line` is a 0-based record and must be 0 to 6. The rebuilt file keeps only the values and
    // drops the trailing names the base file carries.
    std::vector<std::string> lines{"-2", "3", "10.0", "20.0", "0.6328", "T", "F"};
    lines[static_cast<std::size_t>(line)] = text;
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

// Records 0 to 8 are the identifier, perd, nlayer, then model, index and thickness for the
// superstrate and then for the substrate. `line` must lie in that range.
std::string stack_with(int line, const std::string& text) {
    std::vector<std::string> lines{"1D_Stack", "0.5", "0", "0", "(1.0,0.0)", "0.0", "0", "(1.5,0.0)", "0.0"};
    lines[static_cast<std::size_t>(line)] = text;
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

// `material` replaces superstrate records 3 and 4 and must end with a newline, since the thickness
// follows at once. For example, "1\nt.nk\n" selects model 1 with the table file t.nk.
std::string superstrate(const std::string& material) {
    return "1D_Stack\n0.5\n0\n" + material + "0.0\n0\n(1.5,0.0)\n0.0\n";
}

// Selector 0 puts 0.55 in place of lambda, which shows as 550.00 nm, and 7 becomes the iter value.
TEST(RunStartE2E, NormalStartShowsEchoBannerParametersAndSettings) {
    const Outcome o = run({"0.55", "0", "7"});
    EXPECT_EQ(o.status, 1);
    ASSERT_GE(o.lines.size(), 19u) << o.out;
    // The echo field is 60 characters: "0.55" plus 56 blanks.
    EXPECT_EQ(o.lines[0], " arg    : 0.55" + std::string(56, ' '));
    EXPECT_EQ(o.lines[1], "");
    // One blank and 44 stars, the 45-character width of each banner row.
    const std::string stars = " ********************************************";
    EXPECT_EQ(o.lines[2], stars);
    // Rows 3 to 6 are boxed: " *" in front and '*' at the end, padded to that width.
    for (int i = 3; i <= 6; ++i) {
        EXPECT_EQ(o.lines[i].size(), 45u) << o.lines[i];
        EXPECT_EQ(o.lines[i].substr(0, 2), " *");
        EXPECT_EQ(o.lines[i].back(), '*');
    }
    EXPECT_NE(o.lines[3].find("vexint"), std::string::npos);
    // The build date as __DATE__ writes it, or the date of SOURCE_DATE_EPOCH when the build had one.
    const std::string built = rtrim(o.lines[5].substr(2, o.lines[5].size() - 3));
    // The day may begin with a blank because __DATE__ pads one-digit days that way.
    EXPECT_TRUE(std::regex_match(built, std::regex(" *version 1\\.0, built [A-Z][a-z]{2} [ 1-3][0-9] [0-9]{4}")))
        << o.lines[5];
#ifdef VEXINT_BUILD_DATE
    EXPECT_NE(o.lines[5].find(std::string("built ") + VEXINT_BUILD_DATE), std::string::npos) << o.lines[5];
#endif
    EXPECT_EQ(o.lines[7], stars);
    EXPECT_EQ(o.lines[8], "");
    EXPECT_EQ(o.lines[9], "");
    // Compared in full, trailing blanks included, so any change to the number format shows here.
    EXPECT_EQ(o.lines[10], " parameter :   0.550000000000000     ");
    EXPECT_EQ(o.lines[11], " iter =            7");
    EXPECT_EQ(o.lines[12], "");
    EXPECT_EQ(o.lines[13], " Incidence Angle =   10.00");
    EXPECT_EQ(o.lines[14], " Azimuth Angle =   20.00");
    EXPECT_EQ(o.lines[15], " Wavelength =  550.00 nm");
    EXPECT_EQ(o.lines[16], " Truncation:    -2   thru    3");
    // The stack file name fills a 260-character field: 9 characters of "stack.txt" plus 251
    // blanks.
    EXPECT_EQ(o.lines[17], " Stack File: stack.txt" + std::string(251, ' '));
    EXPECT_EQ(o.lines[18], "");
    // Every record ends with CR LF, and nothing follows the last one.
    EXPECT_EQ(o.out.substr(o.out.size() - 2), "\r\n");
    // There are as many line feeds as lines, so each record ends in one and no unterminated text
    // follows the last.
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), static_cast<long>(o.lines.size()));
}

// One start-up failure: what to change, the last record expected with its trailing blanks trimmed,
// and the exit status.
struct FailureCase {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::optional<std::string>> changes;
    const char* last_line;  // without trailing blanks
    int status;
};

// Two-row tables that leave 550 outside their range: the first ends at 500 and the second begins
// at 600. With lambda 0.65, 650 lies inside 600 to 700, so the second table also serves in passing
// runs.
const std::string table_550_below = "title\n2\n400 1.3 0\n500 1.4 0\n";
const std::string table_550_above = "title\n2\n600 1.3 0\n700 1.4 0\n";

// The base output-control file with record `line` (0-based) replaced.
std::string outctl_with(int line, const std::string& text) {
    // Records 0 to 15 as the test names read them: lfout, i_out, l_info, a name, i_eff, lpercent,
    // four nop values, four more, i_format and project_flag. `line` must be in that range.
    std::vector<std::string> lines{"F", "4", "F", "res", "0", "F", "-2", "3", "0", "0", "0", "0", "0", "0", "1", "F"};
    lines[static_cast<std::size_t>(line)] = text;
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

// Each case changes one file, record or argument of the base run, and each check has its own
// status. A case that trips a neighbouring check therefore fails on the status as well as on the
// message. Example: "-2.5" with selector 1 gives iomin 2 and iomax -2, a range without order 0.
const FailureCase failure_cases[] = {
    {"unreadable control record", {}, {{"vexint.ctr", "input.txt\n0*x\noutctl.txt\n"}},
     "  read error rcwt_1d.ctr", 101},
    {"input file missing", {}, {{"input.txt", std::nullopt}}, " opening error:  input.txt", 111},
    {"stack file missing", {}, {{"stack.txt", std::nullopt}}, " opening error:  stack.txt", 112},
    {"output-control file missing", {}, {{"outctl.txt", std::nullopt}}, " opening error:  outctl.txt", 113},
    {"iomin", {}, {{"input.txt", input_with(0, "x")}}, "  read error: iomin,iomax", 11},
    {"iomax not an integer", {}, {{"input.txt", input_with(1, "1.5")}}, "  read error: iomin,iomax", 11},
    {"stack identifier", {}, {{"stack.txt", stack_with(0, "0*x")}}, "  read error stack ID", 70},
    {"sequence identifier", {}, {{"stack.txt", stack_with(0, "1D_Stack_Sequence")}},
     "  Select 1D stack File", 151},
    {"other identifier", {}, {{"stack.txt", stack_with(0, "2D_Stack")}}, "  Select 1D stack File", 151},
    {"theta_i", {}, {{"input.txt", input_with(2, "ten")}}, "  read error: theta_i (input)", 12},
    {"phi_i", {}, {{"input.txt", input_with(3, "1.0.0")}}, "  read error: phi_i (input)", 13},
    {"lambda", {}, {{"input.txt", input_with(4, "(0.5,0)")}}, "  read error: lambda (input)", 14},
    {"pol_te", {}, {{"input.txt", input_with(5, "x")}}, "  read error: pol_te/tm (input)", 15},
    {"pol_tm a number", {}, {{"input.txt", input_with(6, "1")}}, "  read error: pol_te/tm (input)", 15},
    {"perd", {}, {{"stack.txt", stack_with(1, "p")}}, "  read error: perd (stack)", 20},
    {"nlayer", {}, {{"stack.txt", stack_with(2, "one")}}, "  read error: nlayer (stack)", 21},
    {"superstrate model type", {}, {{"stack.txt", stack_with(3, "x")}},
     "  read error: eps (stack, superstrate)", 17},
    {"superstrate index", {}, {{"stack.txt", stack_with(4, "(1.5,x)")}},
     "  read error: eps (stack, superstrate)", 17},
    {"superstrate table missing", {}, {{"stack.txt", superstrate("1\nnone.nk\n")}},
     "  read error: eps (stack, superstrate)", 17},
    {"superstrate table behind folders missing", {}, {{"stack.txt", superstrate("1\nC:\\nk\\none.nk\n")}},
     "  read error: eps (stack, superstrate)", 17},
    {"superstrate absorbing the wrong way", {}, {{"stack.txt", stack_with(4, "(1.5,-0.1)")}},
     "  Error: Imag(n)<0 (sub/sup)", 16},
    {"superstrate thickness", {}, {{"stack.txt", stack_with(5, "thick")}},
     "  read error: thickness (stack)", 28},
    // The output-control file, read after the stack head and before the settings lines.
    {"lfout", {}, {{"outctl.txt", outctl_with(0, "7")}}, "  read error: lfout", 51},
    {"i_out", {}, {{"outctl.txt", outctl_with(1, "four")}}, "  read error: i_out", 52},
    {"l_info", {}, {{"outctl.txt", outctl_with(2, "x")}}, "  read error: l_info", 53},
    {"i_eff", {}, {{"outctl.txt", outctl_with(4, "0.5")}}, "  read error: i_eff", 55},
    {"lpercent", {}, {{"outctl.txt", outctl_with(5, "2")}}, "  read error: lpercent", 57},
    {"first nop", {}, {{"outctl.txt", outctl_with(6, "a")}}, "  read error: nop", 58},
    {"fourth nop", {}, {{"outctl.txt", outctl_with(9, "(0,0)")}}, "  read error: nop", 58},
    {"i_format", {}, {{"outctl.txt", outctl_with(14, "G")}}, "  read error: i_format", 56},
    {"project_flag", {}, {{"outctl.txt", outctl_with(15, "yes")}}, "  read error: fname out_mat", 59},
    {"project file name missing", {}, {{"outctl.txt", outctl_with(15, "T")}},
     "fatal I/O error 24: end-of-file during read, unit 18, file outctl.txt", 24},
    {"summary file in a missing folder", {},
     {{"outctl.txt", "T\n4\nF\nno/such/res.txt\n0\nF\n-2\n3\n0\n0\n0\n0\n0\n0\n1\nF\n"}},
     "  error output initialization", 90},
    // Our own checks.
    {"lambda zero in the input", {}, {{"input.txt", input_with(4, "0.0")}},
     "  Error: lambda must be a positive number", 121},
    {"lambda negative from the command line", {"-0.5", "0"}, {}, "  Error: lambda must be a positive number", 121},
    {"argument 1 empty replaces lambda by 0", {"", "0"}, {}, "  Error: lambda must be a positive number", 121},
    {"period zero", {}, {{"stack.txt", stack_with(1, "0")}}, "  Error: perd must be a positive number (stack)",
     122},
    {"range without order 0", {}, {{"input.txt", input_with(0, "1")}},
     "  Error: order range must hold order 0 (iomin <= 0 <= iomax)", 123},
    {"empty range from the command line", {"-2.5", "1"}, {},
     "  Error: order range must hold order 0 (iomin <= 0 <= iomax)", 123},
    {"superstrate model 5", {}, {{"stack.txt", superstrate("5\n1\n2\n3\n4\n")}},
     "  Error: no refractive index at lambda (stack, superstrate)", 124},
    {"superstrate table ends below lambda", {"0.55", "0"},
     {{"stack.txt", superstrate("1\nt.nk\n")}, {"t.nk", table_550_below}},
     "  Error: no refractive index at lambda (stack, superstrate)", 124},
    {"superstrate table begins above lambda", {"0.55", "0"},
     {{"stack.txt", superstrate("1\nt.nk\n")}, {"t.nk", table_550_above}},
     "  Error: no refractive index at lambda (stack, superstrate)", 124},
};

// No "Incidence Angle" in the output means each check stops the run before the settings lines are
// written.
TEST(RunStartE2E, EveryFailureEndsWithItsMessageAndStatus) {
    for (const auto& c : failure_cases) {
        const Outcome o = run(c.args, c.changes);
        EXPECT_EQ(o.status, c.status) << c.what << "\n" << o.out;
        ASSERT_FALSE(o.lines.empty()) << c.what;
        EXPECT_EQ(rtrim(o.lines.back()), c.last_line) << c.what;
        // The failure is the last output: no settings lines before it.
        EXPECT_EQ(o.out.find("Incidence Angle"), std::string::npos) << c.what;
    }
}

// The quotes keep the blanks in the file name. The message pads the name to 240 characters: 17 for
// the name, then 223 blanks.
TEST(RunStartE2E, OpenErrorShowsTheNameInA240) {
    const Outcome o = run({}, {{"vexint.ctr", "input.txt\n'no such stack.txt'\noutctl.txt\n"}});
    EXPECT_EQ(o.status, 112);
    ASSERT_FALSE(o.lines.empty());
    EXPECT_EQ(o.lines.back(), " opening error:  no such stack.txt" + std::string(240 - 17, ' '));
}

// The control file is opened only after the iter line, so records 0 to 11 still appear, and the
// fatal message is record 12 of 13.
TEST(RunStartE2E, MissingControlFileIsFatalAfterTheIterLine) {
    const Outcome o = run({}, {{"vexint.ctr", std::nullopt}});
    EXPECT_EQ(o.status, 29);
    ASSERT_EQ(o.lines.size(), 13u) << o.out;
    EXPECT_EQ(o.lines[11], " iter =            0");
    EXPECT_NE(o.lines[12].find("file not found"), std::string::npos) << o.lines[12];
    EXPECT_NE(o.lines[12].find("vexint.ctr"), std::string::npos) << o.lines[12];
}

// The input lacks its pol_tm record. Running out of records gives the end-of-file status 24, not
// the pol_te/tm read error 15.
TEST(RunStartE2E, InputEndingEarlyIsFatalNotAReadError) {
    const Outcome o = run({}, {{"input.txt", "-2\n3\n10.0\n20.0\n0.6328\nT\n"}});
    EXPECT_EQ(o.status, 24);
    ASSERT_FALSE(o.lines.empty());
    EXPECT_NE(o.lines.back().find("end-of-file during read"), std::string::npos) << o.lines.back();
    EXPECT_NE(o.lines.back().find("input.txt"), std::string::npos) << o.lines.back();
}

// Lines of the parameter and settings records that the replacement shows.
struct ReplacementCase {
    // The expected records 10, 11 and 13 to 16 for one set of arguments. The parameter record is
    // compared after trailing blanks are trimmed.
    const char* what;
    std::vector<std::string> args;
    const char* parameter;
    const char* iter;
    const char* theta;
    const char* phi;
    const char* wavelength;
    const char* truncation;
};

// Selector 0 replaces lambda, 1 the order range, 2 the polar angle and 4 the azimuth, while 3 and
// 5 change nothing. With selector 1, 3.7 truncates to 3 and gives -3 thru 3. A fifth argument
// selects what the fourth replaces; without one, the fourth replaces lambda.
const ReplacementCase replacement_cases[] = {
    {"no arguments: nothing replaced", {}, " parameter :    0.00000000000000", " iter =            0",
     " Incidence Angle =   10.00", " Azimuth Angle =   20.00", " Wavelength =  632.80 nm",
     " Truncation:    -2   thru    3"},
    {"wavelength", {"0.8", "0"}, " parameter :   0.800000000000000", " iter =            0",
     " Incidence Angle =   10.00", " Azimuth Angle =   20.00", " Wavelength =  800.00 nm",
     " Truncation:    -2   thru    3"},
    {"order range truncated", {"3.7", "1", "12"}, " parameter :    3.70000000000000", " iter =           12",
     " Incidence Angle =   10.00", " Azimuth Angle =   20.00", " Wavelength =  632.80 nm",
     " Truncation:    -3   thru    3"},
    {"polar angle", {"45", "2"}, " parameter :    45.0000000000000", " iter =            0",
     " Incidence Angle =   45.00", " Azimuth Angle =   20.00", " Wavelength =  632.80 nm",
     " Truncation:    -2   thru    3"},
    {"azimuth", {"-90", "4", "-3"}, " parameter :   -90.0000000000000", " iter =           -3",
     " Incidence Angle =   10.00", " Azimuth Angle =  -90.00", " Wavelength =  632.80 nm",
     " Truncation:    -2   thru    3"},
    {"selector 3 replaces nothing", {"45", "3"}, " parameter :    45.0000000000000", " iter =            0",
     " Incidence Angle =   10.00", " Azimuth Angle =   20.00", " Wavelength =  632.80 nm",
     " Truncation:    -2   thru    3"},
    {"selector 5 replaces nothing", {"45", "5"}, " parameter :    45.0000000000000", " iter =            0",
     " Incidence Angle =   10.00", " Azimuth Angle =   20.00", " Wavelength =  632.80 nm",
     " Truncation:    -2   thru    3"},
    {"four arguments: second value replaces lambda", {"30", "2", "1", "0.7"},
     " parameter 1:    30.0000000000000      2:   0.700000000000000", " iter =            1",
     " Incidence Angle =   30.00", " Azimuth Angle =   20.00", " Wavelength =  700.00 nm",
     " Truncation:    -2   thru    3"},
    {"second order range wins", {"4", "1", "2", "1.2", "1"},
     " parameter 1:    4.00000000000000      2:    1.20000000000000", " iter =            2",
     " Incidence Angle =   10.00", " Azimuth Angle =   20.00", " Wavelength =  632.80 nm",
     " Truncation:    -1   thru    1"},
    {"empty selector and run index keep 0", {"0.9", "", " "}, " parameter :   0.900000000000000",
     " iter =            0", " Incidence Angle =   10.00", " Azimuth Angle =   20.00", " Wavelength =  900.00 nm",
     " Truncation:    -2   thru    3"},
    {"argument read in full beyond 128 characters", {std::string(200, '1'), "3"},
     " parameter :   1.111111111111111E+199",
     " iter =            0", " Incidence Angle =   10.00", " Azimuth Angle =   20.00", " Wavelength =  632.80 nm",
     " Truncation:    -2   thru    3"},
};

// Status 1 in every case shows that a replaced value still passes the start-up checks.
TEST(RunStartE2E, CommandLineReplacementShowsInParameterAndSettingsLines) {
    for (const auto& c : replacement_cases) {
        const Outcome o = run(c.args);
        EXPECT_EQ(o.status, 1) << c.what << "\n" << o.out;
        ASSERT_GE(o.lines.size(), 19u) << c.what << "\n" << o.out;
        EXPECT_EQ(rtrim(o.lines[10]), c.parameter) << c.what;
        EXPECT_EQ(o.lines[11], c.iter) << c.what;
        EXPECT_EQ(o.lines[13], c.theta) << c.what;
        EXPECT_EQ(o.lines[14], c.phi) << c.what;
        EXPECT_EQ(o.lines[15], c.wavelength) << c.what;
        EXPECT_EQ(o.lines[16], c.truncation) << c.what;
    }
}

// With no arguments the field is 60 blanks. Past 60, argument one is cut, so only 60 of its 70
// characters appear.
TEST(RunStartE2E, EchoShowsSixtyCharactersOfArgumentOne) {
    const Outcome none = run({});
    ASSERT_FALSE(none.lines.empty());
    EXPECT_EQ(none.lines[0], " arg    : " + std::string(60, ' '));
    const Outcome longer = run({std::string(70, '2'), "3"});
    ASSERT_FALSE(longer.lines.empty());
    EXPECT_EQ(longer.lines[0], " arg    : " + std::string(60, '2'));
}

// Each map is one run that must still end normally. Lambda 0.65 is used so that table_550_above,
// covering 600 to 700, holds it. The tables with drive paths are found under NKData by file name,
// and an imaginary part of -0.0 is not taken as negative.
TEST(RunStartE2E, InputsThatPass) {
    const std::map<std::string, std::optional<std::string>> cases[] = {
        // A control file written on Windows.
        {{"vexint.ctr", "data\\input.txt\nstack.txt\noutctl.txt\n"}, {"data/input.txt", input_with(0, "-1")}},
        {{"stack.txt", stack_with(0, "1D_Stack  a comment after a blank")}},
        {{"stack.txt", stack_with(0, "'1D_Stack'")}},
        // Tables: a relative path with Windows separators, and the NKData fallback.
        {{"stack.txt", superstrate("1\ntables\\glass.nk\n")}, {"tables/glass.nk", table_550_above}},
        {{"stack.txt", superstrate("1\nD:\\optics\\glass.nk\n")}, {"NKData/glass.nk", table_550_above}},
        // Formula 3 with B = C = 0 and a direct index whose k is -0.
        {{"stack.txt", superstrate("3\n1.5\n0\n0\n")}},
        {{"stack.txt", stack_with(4, "(1.5,-0.0)")}},
    };
    for (const auto& changes : cases) {
        const Outcome o = run({"0.65", "0"}, changes);
        // On failure, prints the text of the alphabetically first changed file to name the case; a
        // removed file would print empty.
        EXPECT_EQ(o.status, 1) << changes.begin()->second.value_or("") << "\n" << o.out;
    }
}

}  // namespace
