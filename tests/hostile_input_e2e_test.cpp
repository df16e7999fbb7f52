// Hostile input files and arguments, run through the built program: each run ends in time with
// its message and status, never with a crash, a hang or a result that is not a number.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tests/program_run.hpp"
#include "tests/test_support.hpp"

namespace {

// Longer than any of these runs takes under the sanitizers; a run still going then hangs.
constexpr auto time_limit = std::chrono::seconds(20);

// Joins the records with a line end after each one, the last included, so every file written from
// it ends in "\n"; an empty list gives an empty file.
std::string lines(const std::vector<std::string>& l) {
    std::string s;
    for (const auto& x : l) s += x + "\n";
    return s;
}

// The input file's seven records: iomin and iomax as the case gives them (as text, so a value
// beyond 32 bits reaches the reader), theta (10.0 unless given), then four fixed records.
std::string input(const std::string& iomin, const std::string& iomax, const std::string& theta = "10.0") {
    return lines({iomin, iomax, theta, "20.0", "0.6328", "T", "F"});
}

// A stack file with the given period, superstrate and substrate index, and layer entries.
std::string stack(const std::vector<std::string>& layers, int nlayer, const std::string& perd = "0.5",
                  const std::string& n_sup = "(1.0,0.0)", const std::string& n_sub = "(1.5,0.0)",
                  const std::string& d_sup = "0.0") {
    // The period, layer count, superstrate index, d_sup and substrate index go in verbatim as
    // text, so a case can put an extreme or unreadable value in any of them. The count is passed
    // apart from the entries, so a file can promise more layers than it holds: "nlayer 2e9" writes
    // one entry and expects end-of-file with status 24.
    std::vector<std::string> l{"1D_Stack", perd, std::to_string(nlayer), "0", n_sup, d_sup, "0", n_sub, "0.0"};
    l.insert(l.end(), layers.begin(), layers.end());
    return lines(l);
}

// Any non-empty list counts as one layer, because callers pass the lines of a single entry,
// however many there are; {"1", "0", "(1.5,0.0)", "-0.3"} is four lines and one layer. An empty
// list gives a stack of substrate and superstrate alone.
std::string stack(const std::vector<std::string>& layers) {
    return stack(layers, static_cast<int>(layers.empty() ? 0 : 1));
}

// A kind-4 entry with 2 segments, the first ending at 0.25 and the second at 0.5, which is the
// default period. The last line is left to the case, which writes thickness then slant there, as
// in "0.5 90" or "-0.3 30".
const std::vector<std::string> two_segments_then(const std::string& thickness_line) {
    return {"4", "2", "0", "(1.0,0.0)", "0.25", "0", "(1.5,0.0)", "0.5", thickness_line};
}

// One hostile run. Its files replace the base files of the same name or add new ones. Its message
// is matched only as the start of the console's last line. Each name in fifos is removed after the
// files are written and made again as a named pipe.
struct Case {
    const char* what;
    std::vector<std::string> args;
    std::map<std::string, std::string> files;  // replacing the base files
    const char* message;                        // start of the last console line
    int status;
    std::vector<std::string> fifos = {};        // named pipes made in the run's directory
};

// A sequence file whose count record is the given text, followed by records for a single entry.
// "2000000000" runs out of records and ends with status 24; "-1" is refused with status 203.
const std::string sequence_of(const std::string& count) {
    return "1D_Stack_Sequence\n" + count + "\n1\n0\n(1.2,0.0)\n0.1\n";
}

// Each case pairs an input with the message prefix and exit status the run must end with. Statuses
// such as 24 (end-of-file) and 126 (orders beyond memory) are shared by several cases, so the
// message prefix is what tells them apart.
const Case cases[] = {
    // Order counts: far beyond memory from the command line and from the input file.
    {"iomax 2e9 from the command line", {"2e9", "1"}, {}, "  Error: 4000000001 orders need ", 126},
    {"1e5 orders from the command line", {"1e5", "1"}, {}, "  Error: 200001 orders need ", 126},
    {"order range of 4e9 in the input file", {}, {{"input.txt", input("-2000000000", "2000000000")}},
     "  Error: 4000000001 orders need ", 126},
    {"iomax beyond 32 bits in the input file", {}, {{"input.txt", input("-2", "3000000000")}},
     "  read error: iomin,iomax", 11},
    // Wavelength, angles, period and media beyond what the arithmetic carries.
    {"lambda 1e300", {"1e300", "0"}, {}, "  Error: lambda must lie between", 128},
    {"lambda 1e-300", {"1e-300", "0"}, {}, "  Error: lambda must lie between", 128},
    {"lambda 1e-320 reads as a denormal", {"1e-320", "0"}, {}, "  Error: lambda must be a positive number", 121},
    {"lambda 1e999 beyond double range", {"1e999", "0"}, {},
     "  Error: argument 1 is not a number (command line): 1e999", 132},
    {"theta 1e308 degrees", {"1e308", "2"}, {}, "  Error: angle of incidence out of range", 127},
    {"phi -1e308 degrees", {"-1e308", "4"}, {}, "  Error: angle of incidence out of range", 127},
    {"period 1e-300", {}, {{"stack.txt", stack({}, 0, "1e-300")}}, "  Error: wave numbers out of range", 131},
    {"superstrate index 1e200", {}, {{"stack.txt", stack({}, 0, "0.5", "(1e200,0.0)")}},
     "  Error: wave numbers out of range", 131},
    {"superstrate index 0", {}, {{"stack.txt", stack({}, 0, "0.5", "(0.0,0.0)")}},
     "  Error: wave numbers out of range", 131},
    {"metal superstrate: no incident wave", {}, {{"stack.txt", stack({}, 0, "0.5", "(0.0,3.0)")}},
     "  Error: incident wave does not propagate in the superstrate", 129},
    {"substrate index 0", {}, {{"stack.txt", stack({}, 0, "0.5", "(1.0,0.0)", "(0.0,0.0)")}},
     "  Error: refractive index out of range (stack)", 207},
    {"layer index 1e200", {}, {{"stack.txt", stack({"1", "0", "(1e200,0.0)", "0.3"})}},
     "  Error: refractive index out of range (stack)", 207},
    {"segment index 0", {}, {{"stack.txt", stack({"4", "2", "0", "(0.0,0.0)", "0.25", "0", "(1.5,0.0)", "0.5", "0.3"})}},
     "  Error: refractive index out of range (stack)", 207},
    {"relief index 1e-200", {}, {{"stack.txt", stack({"3", "(1e-200,0.0)", "(1.5,0.0)", "0.1", "0.1"})}},
     "  Error: refractive index out of range (stack)", 207},
    // Thicknesses.
    {"negative layer thickness", {}, {{"stack.txt", stack({"1", "0", "(1.5,0.0)", "-0.3"})}},
     "  Error: thickness must be a finite number >= 0 (stack)", 208},
    {"negative grating thickness", {}, {{"stack.txt", stack(two_segments_then("-0.3 30"))}},
     "  Error: thickness must be a finite number >= 0 (stack)", 208},
    {"layer thickness 1e308", {}, {{"stack.txt", stack({"1", "0", "(1.5,0.0)", "1e308"})}},
     "  Error: results are not finite numbers", 130},
    {"slanted layer 1e300 thick", {}, {{"stack.txt", stack(two_segments_then("1e300 30"))}},
     "  Error: results are not finite numbers", 130},
    // Lamellae lying flat: their length thickness / cos(slant) rests on a cosine of 6e-17.
    {"slant of 90 degrees", {}, {{"stack.txt", stack(two_segments_then("0.5 90"))}},
     "  Error: slant angle beyond +-89.9 degrees, lamellae lying flat (stack/RCWA)", 211},
    {"slant of -90 degrees", {}, {{"stack.txt", stack(two_segments_then("0.5 -90.0"))}},
     "  Error: slant angle beyond +-89.9 degrees, lamellae lying flat (stack/RCWA)", 211},
    {"relief height 1e300", {}, {{"stack.txt", stack({"3", "(1.0,0.0)", "(1.5,0.0)", "0.1", "1e300"})}},
     "  Error: relief too deep for this wavelength at any order count (stack/RF)", 210},
    {"superstrate phase reference -50", {}, {{"stack.txt", stack({}, 0, "0.5", "(1.0,0.0)", "(1.5,0.0)", "-50")}},
     "  Error: results are not finite numbers", 130},
    {"fak_thick -1", {},
     {{"stack.txt", stack({"8", "seq.txt", "-1"})}, {"seq.txt", sequence_of("1")}},
     "  Error: thickness must be a finite number >= 0 (stack)", 208},
    {"fak_thick 1e300 times thickness 1e10", {},
     {{"stack.txt", stack({"8", "seq.txt", "1e300"})},
      {"seq.txt", "1D_Stack_Sequence\n1\n1\n0\n(1.2,0.0)\n1e10\n"}},
     "  Error: thickness must be a finite number >= 0 (stack)", 208},
    // Counts: negative, or far beyond what the file holds; no allocation before the records.
    {"nlayer 2e9", {}, {{"stack.txt", stack({"1", "0", "(1.2,0.0)", "0.1"}, 2000000000)}},
     "fatal I/O error 24: end-of-file during read", 24},
    {"segment count -5", {}, {{"stack.txt", stack({"4", "-5", "0.3"})}}, "  Error: ieps < 1 (stack/RCWA)", 201},
    {"segment count 2e9", {}, {{"stack.txt", stack({"4", "2000000000", "0", "(1.0,0.0)", "0.25"})}},
     "fatal I/O error 24: end-of-file during read", 24},
    {"profile sample count 2^30", {},
     {{"stack.txt", stack({"5", "p.f1d", "0.3"})}, {"p.f1d", "1073741824\n0\n(1.0,0.0)\n0\n(1.5,0.0)\n"}},
     "fatal I/O error 24: end-of-file during read", 24},
    {"profile sample count -8", {}, {{"stack.txt", stack({"5", "p.f1d", "0.3"})}, {"p.f1d", "-8\n"}},
     "  Error: ieps of *.f1d file must be a power of 2 >= number of orders", 202},
    {"relief point count -3", {}, {{"stack.txt", stack({"2", "(1.0,0.0)", "(1.5,0.0)", "-3"})}},
     "  Error: ns < 2 (stack/RF)", 206},
    {"relief point count 2e9", {}, {{"stack.txt", stack({"2", "(1.0,0.0)", "(1.5,0.0)", "2000000000", "0 0"})}},
     "fatal I/O error 24: end-of-file during read", 24},
    {"sequence count 2e9", {},
     {{"stack.txt", stack({"8", "seq.txt", "1.0"})}, {"seq.txt", sequence_of("2000000000")}},
     "fatal I/O error 24: end-of-file during read", 24},
    {"sequence count -1", {}, {{"stack.txt", stack({"8", "seq.txt", "1.0"})}, {"seq.txt", sequence_of("-1")}},
     "  Error: nseq < 0 (sequence file)", 203},
    // Inputs that are no regular files: a wait without end, or records without end.
    {"profile file a named pipe", {}, {{"stack.txt", stack({"5", "p.f1d", "0.3"})}}, "  open error: *.f1d file", 43,
     {"p.f1d"}},
    {"sequence file a named pipe", {}, {{"stack.txt", stack({"8", "seq.txt", "1.0"})}},
     "  open error sequence file", 82, {"seq.txt"}},
    {"input file a named pipe", {}, {}, " opening error:  input.txt", 111, {"input.txt"}},
    {"stack file a device", {}, {{"vexint.ctr", "input.txt\n'/dev/zero'\noutctl.txt\n"}}, " opening error:  /dev/zero",
     112},
    {"refractive-index table a device", {},
     {{"stack.txt", stack({"1", "1", "'/dev/zero'", "0.3"})}}, "  read error: eps (stack)", 27},
    {"skipped record count 2147483647", {},
     {{"stack.txt", stack({"7", "0", "(1.0,0.0)", "0", "(1.0,0.0)", "2147483647", "x"})}},
     "fatal I/O error 24: end-of-file during read", 24},
};

// GoogleTest finds this by argument-dependent lookup and prints a failing parameter by its
// description instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class HostileInput : public testing::TestWithParam<Case> {};

TEST_P(HostileInput, EndsWithItsMessageAndStatus) {
    const Case& c = GetParam();
    // Base run: the control file names the input, stack and output-control files, in that order.
    // The stack has no layers, and the order range is -2..3.
    std::map<std::string, std::string> files{
        {"vexint.ctr", "input.txt\nstack.txt\noutctl.txt\n"},
        {"input.txt", input("-2", "3")},
        {"stack.txt", stack({})},
        {"outctl.txt", "F\n4\nF\nres\n0\nF\n-2\n3\n0\n0\n0\n0\n0\n0\n1\nF\n"},
    };
    // Assigning by key replaces a base file that a case redefines and adds any other name the case
    // gives.
    for (const auto& [name, text] : c.files) files[name] = text;
    vexint::ScratchDir dir;
    for (const auto& [name, text] : files) dir.put(name, text);
    // The file of that name is removed first, because mkfifo fails on an existing path. A run that
    // opens the pipe then waits for a writer that never comes, unless the program refuses it
    // first.
    for (const auto& name : c.fifos) {
        std::filesystem::remove(dir.path(name));
        ASSERT_EQ(mkfifo(dir.path(name).c_str(), 0600), 0) << name;
    }
    // The time limit turns a run that never ends into o.hung instead of blocking the test suite.
    const vexint::Outcome o = vexint::run_program(dir.path(""), c.args, time_limit);
    ASSERT_FALSE(o.hung) << "still running after the time limit";
    EXPECT_EQ(o.status, c.status) << o.out;
    // A result written as "NaN" anywhere on the console fails the case, even when the status and
    // message are right.
    EXPECT_EQ(o.out.find("NaN"), std::string::npos) << o.out;
    // The message is the run's last line.
    const std::size_t end = o.out.rfind("\r\n");
    ASSERT_NE(end, std::string::npos) << o.out;
    const std::size_t begin = o.out.rfind("\r\n", end - 1);
    const std::string last = o.out.substr(begin == std::string::npos ? 0 : begin + 2, end - (begin + 2));
    // rfind from position 0 matches only at the start, so this is a prefix test. "  Error:
    // 4000000001 orders need " leaves the amount that follows unchecked.
    EXPECT_EQ(last.rfind(c.message, 0), 0u) << last;
}

// GoogleTest names take only letters, digits and underscores, so every other character of the
// description becomes '_'; "lambda 1e-300" becomes "lambda_1e_300".
INSTANTIATE_TEST_SUITE_P(Files, HostileInput, testing::ValuesIn(cases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.what; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// A sound run next to these: the limits leave ordinary input alone.
TEST(HostileInput, OrdinaryRunPasses) {
    // Orders -5..5 over a two-segment grating 0.3 thick, slanted 30 degrees, with the same control
    // and output-control files as the hostile cases.
    vexint::ScratchDir dir;
    dir.put("vexint.ctr", "input.txt\nstack.txt\noutctl.txt\n");
    dir.put("input.txt", input("-5", "5"));
    dir.put("stack.txt", stack(two_segments_then("0.3 30")));
    dir.put("outctl.txt", "F\n4\nF\nres\n0\nF\n-2\n3\n0\n0\n0\n0\n0\n0\n1\nF\n");
    const vexint::Outcome o = vexint::run_program(dir.path(""), {}, time_limit);
    ASSERT_FALSE(o.hung);
    // Status 1 is what an ordinary run ends with, as the matrix-file runs of the other tests also
    // expect.
    EXPECT_EQ(o.status, 1) << o.out;
}

}  // namespace
