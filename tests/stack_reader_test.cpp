// Stack reading: the failure table, include passes, thickness lines, trace labels, and layer
// kinds checked against physics (thin-film optics, gratings that are no gratings).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/files.hpp"
#include "driver/run_start.hpp"
#include "driver/stack_reader.hpp"
#include "solver/conical_eigen.hpp"
#include "solver/constants.hpp"
#include "solver/recursion.hpp"
#include "test_support.hpp"
#include "thin_film.hpp"

namespace vexint {
namespace {

// Conical incidence on three orders unless a test asks otherwise.
RunParams make_run(int nlayer, int iomax = 1, double theta = 20.0, double phi = 30.0, double perd = 1.0) {
    // Orders run symmetrically from -iomax to iomax. For the default iomax 1 that gives 3 orders
    // and 6 fields, TE and TM.
    RunParams run;
    run.iomin = -iomax;
    run.iomax = iomax;
    run.n_orders = 2 * iomax + 1;
    run.n_fields = 2 * run.n_orders;
    run.theta_i = theta;
    run.phi_i = phi;
    run.lambda = 0.6;
    run.perd = perd;
    run.nlayer = nlayer;
    run.n_sup = {1.0, 0.0};
    run.d_sup = 0.0;
    // These derive the wave numbers from the fields set above, so they must run last. A caller
    // that changes n_sup afterwards must call them again.
    medium_wave_numbers(run);
    incidence_wave_numbers(run);
    return run;
}

// The stack file from the substrate on: a substrate of index 1.5 and thickness 0, then `entries`.
std::string stack_body(const std::string& entries) { return "0\n(1.5,0.0)\n0.0\n" + entries; }

// Writes the body to stack.txt in the scratch directory and opens it on unit 17 as an existing
// file. It then reads it into a fresh state sized for the run's orders. l_info switches the trace
// labels on stdout.
StackState read_file(const ScratchDir& dir, const RunParams& run, const std::string& body, bool l_info = false) {
    const std::string name = dir.put("stack.txt", body);
    Reader stack = open_input_or_fatal(17, name, OpenMode::existing);
    StackState st(run.n_orders);
    read_stack(run, stack, l_info, st);
    return st;
}

// A file name in a stack record, quoted so that a blank in the scratch path does no harm.
std::string quoted(const ScratchDir& dir, const char* name) { return "'" + dir.path(name) + "'"; }

// Walks the raw element storage, so both matrices must have the same size. A result of 0 means
// every element is bit-identical.
double max_diff(const CMatrix& a, const CMatrix& b) {
    double d = 0.0;
    for (std::size_t i = 0; i < a.data.size(); ++i) d = std::max(d, std::abs(a.data[i] - b.data[i]));
    return d;
}

void expect_same_stack(const StackState& a, const StackState& b, double tol) {
    EXPECT_LE(max_diff(a.bnd_matrix, b.bnd_matrix), tol);
    EXPECT_LE(max_diff(a.trans_matrix, b.trans_matrix), tol);
}

// ---------------------------------------------------------------------------------------------
// Failure table: each stack ends the run with its message and status.

struct FailureCase {
    const char* what;
    int nlayer;
    std::string entries;    // after the substrate; "@" stands for the scratch directory
    std::string seq;        // content of seq.txt when not empty
    std::string profile;    // content of prof.f1d when not empty
    std::string message;    // empty: the record layer's fatal report
    int status;
};

// Each pass replaces the first remaining '@' with the directory path, so "'@seq.txt'" becomes the
// quoted path of seq.txt in the scratch directory.
std::string with_dir(std::string s, const ScratchDir& dir) {
    for (std::size_t p; (p = s.find('@')) != std::string::npos;) s.replace(p, 1, dir.path(""));
    return s;
}

// One type 1 entry: a layer of index 1.3 and thickness 0.1.
const std::string homog = "1\n0\n(1.3,0.0)\n0.1\n";
// The identifier line that opens every sequence file. The "identifier in other case" failure shows
// the match is case-sensitive.
const std::string seq_head = "1D_Stack_Sequence\n";

// The cases with status 17, 16, and 28 at nlayer 0 carry their fault in the substrate records
// rather than in entries. The loop below recognises them by status and replaces the substrate. An
// empty message means the case is checked against the record layer's "fatal I/O error" report
// instead.
const std::vector<FailureCase> failure_cases = {
    {"substrate material", 0, "", "", "", " read error: eps (stack, superstrate)", 17},
    {"substrate negative k", 0, "", "", "", " Error: Imag(n)<0 (sub/sup)", 16},
    {"substrate thickness", 0, "", "", "", " read error: thickness (stack)", 28},
    {"layer type", 1, "x\n", "", "", " read error: type (stack)", 22},
    {"layer type in a sequence", 1, "8\n'@seq.txt'\n1.0\n", seq_head + "1\nx\n", "", " read error: type (stack)", 22},
    {"type 1 material", 1, "1\n0\n(1.3,x)\n0.1\n", "", "", " read error: eps (stack)", 27},
    {"type 1 negative k", 1, "1\n0\n(1.3,-0.1)\n0.1\n", "", "", " Error: Imag(n)<0 (stack)", 26},
    {"type 1 thickness", 1, "1\n0\n(1.3,0)\nthick\n", "", "", " read error: thickness (stack)", 28},
    {"type 2 index 1", 1, "2\n(1.3,x)\n", "", "", " read error: eps (stack)", 27},
    {"type 2 index 2 negative k", 1, "2\n(1.3,-0.0)\n(1.5,-1e-3)\n", "", "", " Error: Imag(n)<0 (stack)", 26},
    {"type 2 ns", 1, "2\n(1,0)\n(1.5,0)\nn\n", "", "", " read error: ns (stack/RF)", 30},
    {"type 2 point", 1, "2\n(1,0)\n(1.5,0)\n2\n0 0\n0.5 x\n", "", "", " read error: xs,ys (stack/RF)", 31},
    {"type 3 x0", 1, "3\n(1,0)\n(1.5,0)\nx\n", "", "", " read error: x0 (stack/RF)", 33},
    {"type 3 y0", 1, "3\n(1,0)\n(1.5,0)\n0.1\ny\n", "", "", " read error: y0 (stack/RF)", 34},
    {"type 2 with ns 0 reads no points", 1, "2\n(1,0)\n(1.5,0)\n0\n", "", "", " Error: ns < 2 (stack/RF)",
     status_relief_points},
    {"type 2 with a single point", 1, "2\n(1,0)\n(1.5,0)\n1\n0 0\n", "", "", " Error: ns < 2 (stack/RF)",
     status_relief_points},
    {"type 4 ieps", 1, "4\nx\n", "", "", " read error: ieps (stack/RCWA)", 40},
    {"type 4 ieps 0", 1, "4\n0\n0.1\n", "", "", " Error: ieps < 1 (stack/RCWA)", status_bad_ieps},
    {"type 4 segment material", 1, "4\n1\n0\n(x,0)\n", "", "", " read error: epsl (stack/RCWA)", 41},
    {"type 4 segment negative k", 1, "4\n1\n0\n(1.5,-1)\n", "", "", " Error: Imag(n)<0 (stack)", 26},
    {"type 4 boundary", 1, "4\n1\n0\n(1.5,0)\nb\n", "", "", " read error: xs (stack/RCWA)", 42},
    {"type 4 thickness left empty", 1, "4\n1\n0\n(1.5,0)\n1.0\n/ 30\n", "", "",
     " read error: thickness line (stack/RCWA)", status_bad_thickness_line},
    {"type 5 profile name", 1, "5\n0*x\n", "", "", " read error: name of *.f1d file", 44},
    {"type 5 missing profile", 1, "5\n'@none.f1d'\n0.1\n", "", "", " open error: *.f1d file", 43},
    {"type 5 ieps", 1, "5\n'@prof.f1d'\n0.1\n", "", "n\n", " read error: ieps (stack/RCWA)", 40},
    {"type 5 ieps not a power of 2", 1, "5\n'@prof.f1d'\n0.1\n", "", "6\n", " Error: ieps of *.f1d file must be a power of 2 >= number of orders",
     status_bad_profile_ieps},
    {"type 5 ieps below n_orders", 1, "5\n'@prof.f1d'\n0.1\n", "", "2\n", " Error: ieps of *.f1d file must be a power of 2 >= number of orders",
     status_bad_profile_ieps},
    {"type 5 sample", 1, "5\n'@prof.f1d'\n0.1\n", "", "4\n0\n(1.5,0)\n0\n(1.5\n,)\n",
     " read error: epsl (stack/RCWA)", 41},
    {"type 5 sample negative k", 1, "5\n'@prof.f1d'\n0.1\n", "", "4\n0\n(1.5,-2)\n", " Error: Imag(n)<0 (stack)", 26},
    {"type 6 first description", 1, "6\nx\n", "", "", " read error layer type 6: n_read", 61},
    {"type 6 second description", 1, "6\n0\n(1,0)\n2\nx\n", "", "", " read error layer type 6: other", 62},
    {"type 6 count", 1, "6\n0\n(1,0)\n0\n(1,0)\nc\n", "", "", " read error layer type 6: other", 62},
    {"type 7 first description", 1, "7\n3\n1\nx\n", "", "", " read error layer type 7: n_read", 71},
    {"type 7 second description", 1, "7\n0\n(1,0)\nx\n", "", "", " read error layer type 7: n_read", 71},
    {"type 7 count", 1, "7\n0\n(1,0)\n0\n(1,0)\nc\n", "", "", " read error layer type 7: other", 72},
    {"sequence name", 1, "8\n0*x\n", "", "", " read error: name of sequence", 80},
    {"fak_thick", 1, "8\n'@seq.txt'\nf\n", seq_head + "0\n", "", " read error: fak_thick", 81},
    {"missing sequence", 1, "9\n'@none.txt'\n1.0\n", "", "", " open error sequence file", 82},
    {"identifier in other case", 1, "8\n'@seq.txt'\n1.0\n", "1D_stack_sequence\n0\n", "",
     " read error seq: number of layers ", 83},
    {"nseq", 1, "8\n'@seq.txt'\n1.0\n", seq_head + "n\n", "", " read error seq: number of layers ", 83},
    {"nseq negative", 1, "8\n'@seq.txt'\n1.0\n", seq_head + "-1\n", "", " Error: nseq < 0 (sequence file)",
     status_bad_nseq},
    {"include in a sequence", 1, "8\n'@seq.txt'\n1.0\n", seq_head + "1\n8\n", "",
     " Error: layer types 6 to 9 are not allowed in a sequence file", status_include_in_sequence},
    {"fewer entries than nlayer", 2, homog, "", "", "", 24},
    {"fewer entries than nseq", 1, "8\n'@seq.txt'\n1.0\n", seq_head + "2\n" + homog, "", "", 24},
    {"blank thickness line", 1, "4\n1\n0\n(1.5,0)\n1.0\n   \n", "", "", "", 24},
    {"thickness line without a number", 1, "4\n1\n0\n(1.5,0)\n1.0\nabc 30\n", "", "", "", 59},
};

TEST(StackReaderFailures, EachEndsWithItsMessageAndStatus) {
    for (const FailureCase& c : failure_cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        std::string substrate = "0\n(1.5,0.0)\n0.0\n";
        // A malformed substrate index, a negative extinction coefficient and a non-numeric
        // substrate thickness, chosen by the expected status.
        if (c.status == 17) substrate = "0\n(1.5,x)\n";
        if (c.status == 16) substrate = "0\n(1.5,-0.1)\n";
        if (c.status == 28 && c.nlayer == 0) substrate = "0\n(1.5,0.0)\nd\n";
        if (!c.seq.empty()) dir.put("seq.txt", c.seq);
        if (!c.profile.empty()) dir.put("prof.f1d", c.profile);
        const RunParams run = make_run(c.nlayer);
        // stopped runs the read, catches the stop that ends the run, and returns its status
        // together with the captured console output.
        const auto [status, out] = stopped([&] { read_file(dir, run, substrate + with_dir(c.entries, dir)); });
        EXPECT_EQ(status, c.status);
        if (c.message.empty()) {
            EXPECT_NE(out.find("fatal I/O error " + std::to_string(c.status)), std::string::npos) << out;
        } else {
            // The message must be the last thing on the console, with an extra leading blank and a
            // CRLF record end.
            const std::string line = " " + c.message + "\r\n";
            ASSERT_GE(out.size(), line.size()) << out;
            EXPECT_EQ(out.substr(out.size() - line.size()), line);
        }
    }
}

// Opening a profile in existing mode must fail without creating the file as a side effect.
TEST(StackReaderFailures, MissingProfileLeavesNoFileBehind) {
    ScratchDir dir;
    const RunParams run = make_run(1);
    const auto [status, out] = stopped([&] { read_file(dir, run, stack_body("5\n" + quoted(dir, "none.f1d") + "\n0.1\n")); });
    EXPECT_EQ(status, 43);
    EXPECT_FALSE(file_exists(dir.path("none.f1d")));
}

// ---------------------------------------------------------------------------------------------
// Thin films from the stack file against the Airy formula at normal incidence.

TEST(StackReaderPhysics, ThinFilmsMatchAiry) {
    struct Film {
        double n;
        double d;
    };
    // The first film is a quarter-wave layer at lambda 0.6: d = 0.6 / (4 · 1.5) = 0.1.
    const Film films[] = {{1.5, 0.6 / (4 * 1.5)}, {2.0, 0.1}, {1.2, 0.37}};
    const double n_sub = 2.25;
    for (const Film& f : films) {
        ScratchDir dir;
        // One order at normal incidence: field 0 is TE and field 1 is TM. At normal incidence both
        // reflect alike, so both are compared with the TE power.
        const RunParams run = make_run(1, 0, 0.0, 0.0);
        // std::to_string writes six decimals, so the file holds a rounded thickness.
        const std::string body = "0\n(2.25,0)\n0.0\n1\n0\n(" + std::to_string(f.n) + ",0)\n" + std::to_string(f.d) + "\n";
        const StackState st = read_file(dir, run, body);
        // The Airy reference uses the thickness parsed back from that same text, so both sides see
        // the same number. For example, 0.37 becomes "0.370000".
        const double d = std::stod(std::to_string(f.d));
        const double airy =
            thin_film::powers({1.0, f.n * f.n, n_sub * n_sub}, {d}, 2 * pi / run.lambda, 0.0, false).r;
        // std::norm gives |r|², the reflected power at normal incidence in a non-absorbing
        // superstrate.
        EXPECT_NEAR(std::norm(st.bnd_matrix(0, 0)), airy, 1e-12);
        EXPECT_NEAR(std::norm(st.bnd_matrix(1, 1)), airy, 1e-12);
    }
}

// ---------------------------------------------------------------------------------------------
// Include passes: sequences are equal to their layers written in the stack file.

TEST(StackReaderIncludes, TwoIncludesReadLikeTheFlatStack) {
    ScratchDir dir;
    dir.put("s1.txt", seq_head + "2\n1\n0\n(1.7,0)\n0.05\n1\n0\n(2.0,0.01)\n0.07\n");
    dir.put("s2.txt", seq_head + "1\n1\n0\n(1.9,0)\n0.2\n");
    // Type 8 and type 9 both include a sequence file. s1's thicknesses are scaled by 2.0 (0.05 →
    // 0.1 and 0.07 → 0.14), and s2's by 0.5 (0.2 → 0.1).
    const std::string included = "1\n0\n(1.3,0)\n0.11\n8\n" + quoted(dir, "s1.txt") + "\n2.0\n1\n0\n(1.4,0)\n0.09\n9\n" +
                                 quoted(dir, "s2.txt") + "\n0.5\n";
    const std::string flat = "1\n0\n(1.3,0)\n0.11\n1\n0\n(1.7,0)\n0.1\n1\n0\n(2.0,0.01)\n0.14\n"
                             "1\n0\n(1.4,0)\n0.09\n1\n0\n(1.9,0)\n0.1\n";
    // nlayer counts entries of the stack file. Each include is one entry, so the included form has
    // 4 entries where the flat form has 5 layers.
    const StackState a = read_file(dir, make_run(4), stack_body(included));
    const StackState b = read_file(dir, make_run(5), stack_body(flat));
    // Zero tolerance: the included and flat stacks must produce bit-identical matrices.
    expect_same_stack(a, b, 0.0);
}

TEST(StackReaderIncludes, EmptySequenceAndSkippedDescriptions) {
    // Each include is followed by one stack layer; the records that types 6 and 7 skip are
    // exactly counted, or the sequence name would be taken from the wrong record.
    struct Case {
        const char* head;  // the include's records before the sequence name
    };
    // Every head ends just before the sequence name. The type 6 and 7 heads carry material
    // descriptions and a count that decides how many following records are skipped. A head with a
    // negative count is followed by no skipped records here.
    const Case cases[] = {
        {"8\n"},
        {"6\n0\n(1,0)\n3\n1\n2\n3\n0\nskip\nskip\nskip\n"},
        {"6\n0\n(1,0)\n1\ntable.txt\n-2\nskip\nskip\nskip\n"},
        {"6\n0\n(1,0)\n0\n(1,0)\n2\na\nb\nc\nd\ne\n"},
        {"7\n0\n(1,0)\n0\n(1,0)\n0\na\nb\nc\nd\n"},
        {"7\n0\n(1,0)\n0\n(1,0)\n1\na\nb\nc\nd\ne\n"},
        {"7\n0\n(1,0)\n0\n(1,0)\n-4\n"},
        {"7\n0\n(1,0)\n0\n(1,0)\n-9\n"},
    };
    ScratchDir dir;
    dir.put("empty.txt", seq_head + "0\n");
    dir.put("one.txt", seq_head + "1\n1\n0\n(1.7,0)\n0.05\n");
    // empty.txt adds no layer, and one.txt's 0.05 layer is scaled by 2.0 to 0.1. The expected
    // stack is therefore that layer plus homog, and nlayer 3 covers the two includes and homog.
    const StackState flat = read_file(dir, make_run(2), stack_body("1\n0\n(1.7,0)\n0.1\n" + homog));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head);
        const std::string body = std::string(c.head) + quoted(dir, "empty.txt") + "\n5.0\n" + c.head +
                                 quoted(dir, "one.txt") + "\n2.0\n" + homog;
        expect_same_stack(read_file(dir, make_run(3), stack_body(body)), flat, 0.0);
    }
}

TEST(StackReaderIncludes, SequenceScalesBoundariesAndThicknesses) {
    ScratchDir dir;
    // With a scale of 2 and perd 2.0, the segment boundaries 0.25 and 0.75 become 0.5 and 1.5. The
    // thickness 0.15 becomes 0.3, while the slant angle 20 stays as it is.
    const std::string lamellar_seq = "4\n2\n0\n(1.5,0)\n0.25\n0\n(2.0,0)\n0.75\n0.15 20\n";
    // The sequence holds a lamellar layer, a type 1 layer, and a profile layer, all of thickness
    // 0.15 before scaling.
    dir.put("s.txt", seq_head + "3\n" + lamellar_seq + "1\n0\n(1.3,0)\n0.15\n5\n" + quoted(dir, "p.f1d") + "\n0.15\n");
    dir.put("p.f1d", "4\n0\n(1.5,0)\n0\n(2,0)\n0\n(2,0)\n0\n(1.5,0)\n");
    const std::string in_stack = "4\n2\n0\n(1.5,0)\n0.5\n0\n(2.0,0)\n1.5\n0.3 20\n1\n0\n(1.3,0)\n0.3\n5\n" +
                                 quoted(dir, "p.f1d") + "\n0.3\n";
    // Captures the grating layers' console lines so that they stay out of the test output.
    testing::internal::CaptureStdout();
    const StackState a = read_file(dir, make_run(1, 1, 20.0, 30.0, 2.0), stack_body("8\n" + quoted(dir, "s.txt") + "\n2\n"));
    const StackState b = read_file(dir, make_run(3, 1, 20.0, 30.0, 2.0), stack_body(in_stack));
    testing::internal::GetCapturedStdout();
    expect_same_stack(a, b, 0.0);
}

// ---------------------------------------------------------------------------------------------
// A slash or an empty value leaves a variable as the last entry set it: each stack reads like the
// one with that value written out.

TEST(StackReaderKeptValues, SlashOrEmptyValueKeepsTheLastValue) {
    struct Case {
        const char* what;
        int nlayer;
        std::string kept;        // from d_sub on; "@" stands for the scratch directory
        std::string written;     // the same stack with the kept values written out
        int written_nlayer = 0;  // 0: as nlayer
    };
    const std::string relief = "3\n(1.5,0)\n(1.3,0)\n0.1\n0.05\n1\n0\n(1.3,0)\n0.2\n";
    const std::string points = "2\n(1.5,0)\n(1.3,0)\n3\n0 0\n0.5 0.1\n1 0\n1\n0\n(1.3,0)\n0.2\n";
    const std::string lamellar = "4\n2\n0\n(1.5,0)\n0.5\n0\n(2.0,0)\n1.0\n0.25 10\n";
    const std::string layer2 = "1\n0\n(2.0,0)\n";
    // Includes of types 6 and 7 up to their count, and the records after it.
    const std::string six = "6\n0\n(1,0)\n0\n(1,0)\n", seven = "7\n0\n(1,0)\n0\n(1,0)\n";
    // The records that the types 6 and 7 heads skip, followed by the name and scale of the
    // included one.txt.
    const std::string skip4 = "a\nb\nc\nd\n'@one.txt'\n1.0\n", skip5 = "a\nb\nc\nd\ne\n'@one.txt'\n1.0\n";
    // Each kept case reads a "/" or an empty value where its written twin writes out the value the
    // previous entry set. For example, the lamellar thickness line "0.25 10" leaves 0.25 for the
    // next type 1 layer.
    const Case cases[] = {
        {"type 1 thickness after a type 1 layer", 2, "0.0\n" + homog + layer2 + "/\n",
         "0.0\n" + homog + layer2 + "0.1\n"},
        {"type 1 thickness left empty", 2, "0.0\n" + homog + layer2 + ",\n", "0.0\n" + homog + layer2 + "0.1\n"},
        {"type 1 thickness after a thickness line", 2, "0.0\n" + lamellar + layer2 + "/\n",
         "0.0\n" + lamellar + layer2 + "0.25\n"},
        {"first layer thickness is d_sub", 1, "0.2\n" + layer2 + "/\n", "0.2\n" + layer2 + "0.2\n"},
        {"type 3 x0 and y0", 3, "0.0\n" + relief + "3\n(1.3,0)\n(1.0,0)\n/\n,\n",
         "0.0\n" + relief + "3\n(1.3,0)\n(1.0,0)\n0.1\n0.05\n"},
        {"type 3 y0 alone", 3, "0.0\n" + relief + "3\n(1.3,0)\n(1.0,0)\n0.3\n/\n",
         "0.0\n" + relief + "3\n(1.3,0)\n(1.0,0)\n0.3\n0.05\n"},
        {"type 2 ns", 3, "0.0\n" + points + "2\n(1.3,0)\n(1.0,0)\n/\n0 0\n0.3 0.05\n1 0\n",
         "0.0\n" + points + "2\n(1.3,0)\n(1.0,0)\n3\n0 0\n0.3 0.05\n1 0\n"},
        {"fak_thick of a later include", 2, "0.0\n8\n'@one.txt'\n2.0\n8\n'@one.txt'\n/\n",
         "0.0\n8\n'@one.txt'\n2.0\n8\n'@one.txt'\n2.0\n"},
        {"count of a later type 6 include", 2, "0.0\n" + six + "2\n" + skip5 + six + "/\n" + skip5,
         "0.0\n" + six + "2\n" + skip5 + six + "2\n" + skip5},
        {"count of a later type 7 include", 2, "0.0\n" + six + "1\n" + skip4 + seven + ",\n" + skip5,
         "0.0\n" + six + "1\n" + skip4 + seven + "1\n" + skip5},
        // In a sequence every thickness read is scaled, a kept one again.
        {"type 1 thickness in a sequence", 1, "0.0\n8\n'@two.txt'\n2.0\n",
         "0.0\n1\n0\n(1.3,0.0)\n0.2\n" + layer2 + "0.4\n", 2},
    };
    ScratchDir dir;
    dir.put("one.txt", seq_head + "1\n1\n0\n(1.7,0)\n0.05\n");
    // The second layer of two.txt keeps the thickness "/". With a scale of 2, the first layer's
    // 0.1 becomes 0.2, and the kept 0.2 is scaled again to 0.4.
    dir.put("two.txt", seq_head + "2\n" + homog + layer2 + "/\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A value taken as 0 may stop the run (no points, a missing sequence name): a failure of
        // this case alone.
        auto read = [&](int nlayer, const std::string& body) -> std::optional<StackState> {
            try {
                // Every body starts at d_sub, so only the substrate type and index are prefixed
                // here.
                return read_file(dir, make_run(nlayer), "0\n(1.5,0)\n" + with_dir(body, dir));
            } catch (const RunStop& stop) {
                ADD_FAILURE() << "stopped with status " << stop.status;
                return std::nullopt;
            }
        };
        const auto kept = read(c.nlayer, c.kept);
        const auto written = read(c.written_nlayer > 0 ? c.written_nlayer : c.nlayer, c.written);
        // A stopped read has already been reported as a failure, so the comparison runs only when
        // both stacks were read.
        if (kept && written) expect_same_stack(*kept, *written, 0.0);
    }
}

// ---------------------------------------------------------------------------------------------
// Thickness lines.

TEST(ThicknessLine, ThicknessAndSlantAngle) {
    struct Case {
        const char* line;
        double thickness;
        double slant;
    };
    // The table pins down when the slant is kept: within ±90 degrees, with magnitude above 1e-14,
    // a comma accepted as a separator and trailing words ignored. The slant reads as 0 beyond 90,
    // for a non-numeric angle, with a leading blank, and for the integer thickness "1".
    const Case cases[] = {
        {"0.5", 0.5, 0.0},         {"0.5 30", 0.5, 30.0},   {"0.5 -45", 0.5, -45.0},
        {"0.5 90", 0.5, 90.0},     {"0.5 -90", 0.5, -90.0}, {"0.5 95", 0.5, 0.0},
        {"0.5 1e-14", 0.5, 0.0},   {"0.5 1e-13", 0.5, 1e-13}, {"1 30", 1.0, 0.0},
        {" 0.5 30", 0.5, 0.0},     {"0.5 abc", 0.5, 0.0},   {"0.5, 30", 0.5, 30.0},
        {"0.25   7.5 comment", 0.25, 7.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string text(c.line);
        // The line arrives as a fixed-width record of 260 characters padded with blanks, so the
        // parser must ignore the trailing blanks.
        text.resize(260, ' ');
        double thickness = -1.0, slant = -1.0;
        parse_thickness_line(text, "stack.txt", thickness, slant);
        EXPECT_EQ(thickness, c.thickness);
        EXPECT_EQ(slant, c.slant);
    }
}

// A comma right before a digit would cut the thickness or the angle at the comma.
TEST(ThicknessLine, DecimalCommaEndsTheRun) {
    // Each pair holds a line and the number that the error message must quote, cut at the first
    // blank after the comma.
    const std::pair<const char*, const char*> cases[] = {
        {"0,3", "0,3"}, {"0,3 30", "0,3"}, {"0.3 30,5", "30,5"}, {"0.5,30", "0.5,30"}, {"0.3   -1,5e1 x", "-1,5e1"},
    };
    for (const auto& [line, shown] : cases) {
        SCOPED_TRACE(line);
        std::string text(line);
        text.resize(260, ' ');
        double thickness = -1.0, slant = -1.0;
        const auto [status, out] = stopped([&] { parse_thickness_line(text, "stack.txt", thickness, slant); });
        EXPECT_EQ(status, status_decimal_comma);
        EXPECT_EQ(out, std::string("  Error: decimal comma in a number (stack.txt): ") + shown + "\r\n");
    }
}

// ---------------------------------------------------------------------------------------------
// Trace labels.

TEST(StackReaderTrace, OneHomogeneousLayer) {
    ScratchDir dir;
    for (const bool l_info : {true, false}) {
        testing::internal::CaptureStdout();
        read_file(dir, make_run(1), stack_body(homog), l_info);
        const std::string out = testing::internal::GetCapturedStdout();
        // With l_info on, the labels go to stdout in order and without separators. With it off, a
        // homogeneous stack writes nothing.
        EXPECT_EQ(out, l_info ? "rt_link : rotrti_link: g1 rt_link : g1rt_link : rotrti_link: sup" : "");
    }
}

TEST(StackReaderTrace, ReliefInterfacesJoinTheRecursion) {
    ScratchDir dir;
    // A type 2 point list and a type 3 relief, one layer each. The relief joins the recursion
    // through its own link rather than through the rti_link/rt_link pair of a layer.
    for (const char* body : {"2\n(1.5,0)\n(1,0)\n3\n0 0\n0.5 0.1\n1 0\n", "3\n(1.5,-0.0)\n(1,0)\n0.1\n0.2\n"}) {
        testing::internal::CaptureStdout();
        read_file(dir, make_run(1), stack_body(body), true);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "rt_link : rotrt_link : j23rt_link : rotrti_link: sup")
            << body;
    }
}

// The reader tells the result phase whether the stack holds a relief and whether any medium that
// the recursion uses absorbs; the material descriptions that an include skips are not used.
TEST(StackReaderMedia, ReliefAndAbsorptionAreReported) {
    struct Case {
        const char* what;
        int nlayer;
        std::string entries;    // after the substrate; "@" stands for the scratch directory
        std::string substrate;  // its index
        cplx n_sup;
        bool relief, lossless;
    };
    const std::string cosine = "3\n(1.5,0)\n(1,0)\n0.0\n0.02\n";
    const std::string points = "2\n(1.5,0)\n(1,0)\n3\n0 0\n0.5 0.02\n1 0\n";
    const std::string lamellar = "4\n2\n0\n(1.5,0)\n0.5\n0\n(2.0,0)\n1.0\n0.1\n";
    // Air above the cosine, twice its amplitude, before a grating layer.
    const std::string cosine_air = cosine + "1\n0\n(1,0)\n0.04\n";
    // relief says whether any relief layer was read. lossless says whether every medium the
    // recursion used is non-absorbing. The last case puts absorbing indices only in descriptions
    // that the include skips, so it stays lossless.
    const Case cases[] = {
        {"lossless film", 1, homog, "(1.5,0.0)", 1.0, false, true},
        {"absorbing film", 1, "1\n0\n(1.5,0.1)\n0.1\n", "(1.5,0.0)", 1.0, false, false},
        {"cosine relief", 1, cosine, "(1.5,0.0)", 1.0, true, true},
        {"point-list relief", 1, points, "(1.5,0.0)", 1.0, true, true},
        {"relief in a sequence", 1, "8\n'@seq_relief.txt'\n1.0\n", "(1.5,0.0)", 1.0, true, true},
        {"relief on an absorbing film", 3, "1\n0\n(1.5,0.1)\n0.1\n1\n0\n(1.5,0)\n0.03\n" + cosine, "(1.5,0.0)", 1.0, true,
         false},
        // profiles entirely above (below) the plane ask nothing of the medium below (above) it
        {"absorbing relief medium", 1, "2\n(1.5,0.2)\n(1,0)\n3\n0 0\n0.5 0.02\n1 0\n", "(1.5,0.0)", 1.0, true, false},
        {"absorbing lamellar segment", 3, cosine_air + "4\n2\n0\n(1.5,0)\n0.5\n0\n(2.0,0.3)\n1.0\n0.1\n",
         "(1.5,0.0)", 1.0, true, false},
        {"absorbing profile sample", 3, cosine_air + "5\n'@prof.f1d'\n0.1\n", "(1.5,0.0)", 1.0, true, false},
        {"lossless lamellar layer", 3, cosine_air + lamellar, "(1.5,0.0)", 1.0, true, true},
        {"absorbing substrate", 1, points, "(1.5,0.01)", 1.0, true, false},
        {"absorbing superstrate", 1, "2\n(1.5,0)\n(1,0)\n3\n0 0\n0.5 -0.02\n1 0\n", "(1.5,0.0)", {1.0, 0.01}, true,
         false},
        {"absorbing descriptions skipped by an include", 1,
         "6\n0\n(1,0.5)\n0\n(1,0.5)\n0\na\nb\nc\n'@seq_relief.txt'\n1.0\n", "(1.5,0.0)", 1.0, true, true},
    };
    ScratchDir dir;
    dir.put("seq_relief.txt", seq_head + "1\n" + cosine);
    // Four materials with eight samples each. The 32 samples form a power of 2 no smaller than the
    // 21 orders of make_run(..., 10), and the (2,0.1) material makes the profile absorb.
    std::string samples;  // 32 samples, enough for 21 orders
    for (const char* n : {"(1.5,0)", "(2,0.1)", "(2,0)", "(1.5,0)"})
        for (int k = 0; k < 8; ++k) samples += "0\n" + std::string(n) + "\n";
    dir.put("prof.f1d", "32\n" + samples);
    for (const Case& c : cases) {
        RunParams run = make_run(c.nlayer, 10);
        // After n_sup is changed, the derived wave numbers are recomputed so that the run stays
        // consistent.
        run.n_sup = c.n_sup;
        medium_wave_numbers(run);
        incidence_wave_numbers(run);
        const std::string name =
            dir.put("stack.txt", "0\n" + c.substrate + "\n0.0\n" + with_dir(c.entries, dir));
        Reader stack = open_input_or_fatal(17, name, OpenMode::existing);
        StackState st(run.n_orders);
        SubstrateMedium media;
        testing::internal::CaptureStdout();
        int status = 0;
        // A stop is caught so that the assertion below can report its status together with the
        // console output, rather than ending the test.
        try {
            media = read_stack(run, stack, false, st);
        } catch (const RunStop& stop) {
            status = stop.status;
        }
        const std::string console = testing::internal::GetCapturedStdout();
        ASSERT_EQ(status, 0) << c.what << console;
        EXPECT_EQ(media.relief.relief, c.relief) << c.what;
        EXPECT_EQ(media.relief.lossless, c.lossless) << c.what;
    }
}

TEST(StackReaderTrace, GratingLayersWritePassedLines) {
    ScratchDir dir;
    // Two single-segment lamellar layers, the second slanted by 10 degrees. Each grating layer
    // writes its own passed line.
    const std::string body = "4\n1\n0\n(1.5,0)\n1.0\n0.2\n4\n1\n0\n(1.5,0)\n1.0\n0.2 10\n";
    testing::internal::CaptureStdout();
    read_file(dir, make_run(2), stack_body(body), true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "rt_link : rot passed 120\r\nrti_link: g45rt_link : g45 passed 125\r\nrti_link: g45rt_link : g45"
              "rt_link : rotrti_link: sup");
    testing::internal::CaptureStdout();
    read_file(dir, make_run(2), stack_body(body), false);
    // Without l_info, the passed lines are all that remains, each as a record with a leading
    // blank.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " passed 120\r\n passed 125\r\n");
}

// The solver hands a failed eigen-solution to the console sink, which writes it as one
// free-format record, with or without the trace labels.
TEST(StackReaderTrace, EigenFailureLineIsOneFreeFormatRecord) {
    for (bool l_info : {false, true}) {
        testing::internal::CaptureStdout();
        // The sink writes the line as a record with two leading blanks and a CRLF end, whatever
        // l_info is.
        console_trace(l_info).line(eigen_failure_line);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "  error during eigenroutine\r\n");
    }
}

// ---------------------------------------------------------------------------------------------
// Grating layers of one material are homogeneous layers, on every path.

TEST(GratingStep, UniformGratingsEqualTheHomogeneousLayer) {
    // A slanted layer's modes refer to lamellae that have moved by d tan(slant) at its top, so
    // the transmission of order m takes the phase exp(-i kx(m) d tan(slant)); reflection and
    // every modulus are those of the homogeneous layer.
    struct Case {
        std::string entry;
        double slant;
    };
    ScratchDir dir;
    // A four-sample profile of a single material, used as a grating with no contrast.
    dir.put("u.f1d", "4\n0\n(1.6,0.02)\n0\n(1.6,0.02)\n0\n(1.6,0.02)\n0\n(1.6,0.02)\n");
    const double d = 0.23;
    const std::string layer = "1\n0\n(1.6,0.02)\n0.23\n";
    // The reference stack is two homogeneous layers of thickness d. Each case replaces one of them
    // with a uniform grating, below or above the other.
    const StackState ref = read_file(dir, make_run(2), stack_body(layer + layer));
    const Case cases[] = {
        {"4\n2\n0\n(1.6,0.02)\n0.3\n0\n(1.6,0.02)\n1.0\n0.23\n", 0.0},
        {"5\n" + quoted(dir, "u.f1d") + "\n0.23\n", 0.0},
        {"4\n2\n0\n(1.6,0.02)\n0.3\n0\n(1.6,0.02)\n1.0\n0.23 30\n", 30.0},
        {"5\n" + quoted(dir, "u.f1d") + "\n0.23 -60\n", -60.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        testing::internal::CaptureStdout();
        // After a slanted layer, gamma1 and gamma2 are longer; the upright layer reads their front.
        const StackState below = read_file(dir, make_run(2), stack_body(c.entry + layer));
        const StackState above = read_file(dir, make_run(2), stack_body(layer + c.entry));
        testing::internal::GetCapturedStdout();
        CMatrix shifted = ref.trans_matrix;
        // For example, at slant 30 the shift is 0.23 · tan 30° ≈ 0.133.
        const double shift = d * std::tan(radians(c.slant));
        for (int col = 0; col < ref.n_fields(); ++col)
            for (int row = 0; row < ref.n_fields(); ++row)
                shifted(row, col) *= std::polar(1.0, -ref.kx[static_cast<std::size_t>(col % ref.n_orders)] * shift);
        for (const StackState* st : {&below, &above}) {
            EXPECT_LE(max_diff(st->bnd_matrix, ref.bnd_matrix), 1e-9);
            EXPECT_LE(max_diff(st->trans_matrix, shifted), 1e-9);
        }
    }
}

// Lossless gratings conserve the incident flux: a TE amplitude carries Re(kz) |a|^2, a TM
// amplitude (omega mu H) Re(kz / k2) |a|^2, summed over every order of both half-spaces.
TEST(GratingStep, LosslessGratingsConserveEnergy) {
    ScratchDir dir;
    dir.put("g.f1d", "8\n0\n(1.5,0)\n0\n(1.5,0)\n0\n(2.2,0)\n0\n(2.2,0)\n0\n(2.2,0)\n0\n(1.5,0)\n"
                     "0\n(1.0,0)\n0\n(1.0,0)\n");
    // Three segments ending at 0.2, 0.55, and 1.0 of the period, all with real indices.
    const std::string grating = "4\n3\n0\n(1.5,0)\n0.2\n0\n(2.2,0)\n0.55\n0\n(1.0,0)\n1.0\n";
    const struct {
        int nlayer;
        std::string entries;
    } stacks[] = {
        {1, grating + "0.31\n"},
        {1, grating + "0.31 25\n"},
        {3, grating + "0.31 -40\n" + "1\n0\n(1.3,0)\n0.1\n" + grating + "0.2\n"},
        {2, "5\n" + quoted(dir, "g.f1d") + "\n0.4\n5\n" + quoted(dir, "g.f1d") + "\n0.2 15\n"},
    };
    for (const auto& [nlayer, entries] : stacks) {
        SCOPED_TRACE(entries);
        // Seven orders (iomax 3) at conical incidence, so that the TE and TM amplitudes mix across
        // orders.
        const RunParams run = make_run(nlayer, 3, 25.0, 35.0);
        const std::string name = dir.put("stack.txt", stack_body(entries));
        Reader stack = open_input_or_fatal(17, name, OpenMode::existing);
        StackState st(run.n_orders);
        testing::internal::CaptureStdout();
        // read_stack returns the substrate's k2, which the TM flux term needs.
        const cplx k2_sub = read_stack(run, stack, false, st).k2_sub;
        testing::internal::GetCapturedStdout();
        const int n = run.n_orders;
        const int i0 = -run.iomin;
        for (int pol = 0; pol < 2; ++pol) {
            // Column i0 holds the TE incident wave, and column i0 + n holds the TM one.
            const int col = i0 + pol * n;
            double flux = 0.0;
            for (int m = 0; m < n; ++m) {
                const auto u = static_cast<std::size_t>(m);
                // TE amplitudes carry Re(kz)|a|², and TM amplitudes carry Re(kz/k2)|a|². The sum
                // runs over reflected and transmitted orders.
                flux += st.kz_sup[u].real() * std::norm(st.bnd_matrix(m, col)) +
                        (st.kz_sup[u] / run.k2_sup).real() * std::norm(st.bnd_matrix(n + m, col)) +
                        st.kz_sub[u].real() * std::norm(st.trans_matrix(m, col)) +
                        (st.kz_sub[u] / k2_sub).real() * std::norm(st.trans_matrix(n + m, col));
            }
            const cplx kz0 = st.kz_sup[static_cast<std::size_t>(i0)];
            // The incident flux uses the same TE or TM weight as the amplitudes, so a lossless
            // grating gives a ratio of 1.
            const double incident = pol == 0 ? kz0.real() : (kz0 / run.k2_sup).real();
            EXPECT_NEAR(flux / incident, 1.0, 1e-9) << "polarisation " << pol;
        }
    }
}

}  // namespace
}  // namespace vexint
