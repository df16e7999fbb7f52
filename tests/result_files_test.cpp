/*
 * Tests of the result-file writers: the per-order files, the summary file with its closing record,
 * the energy-balance file, the stops on failed opens and writes, and a whole result phase on a
 * plane interface. Every expected record is built with snprintf, so a fault in the record layer
 * cannot cancel out. Each case writes into its own ScratchDir through a 260-character blank-padded
 * name, with a separate base length for per-order names. Stops are observed through the status and
 * console text that `stopped` returns. The energy-balance file goes to the current directory, so
 * those cases hold a CurrentDir guard.
 */
#include "driver/result_files.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/files.hpp"
#include "driver/output_control.hpp"
#include "driver/result_names.hpp"
#include "driver/results.hpp"
#include "solver/constants.hpp"
#include "tests/result_file_support.hpp"
#include "tests/test_support.hpp"
#include "tests/thin_film.hpp"

namespace vexint {
namespace {

constexpr double param = 1.5;
constexpr int s = -3;  // i_format 3 as the output control hands it on: F fields, one order column

// Expected records, laid out with printf so that they do not lean on the record layer.
std::string fixed(double v, int w, int d) {
    char b[64];
    // Right-justifies `v` in `w` columns with `d` decimals, e.g. fixed(0.11, 16, 8) is six blanks
    // followed by "0.11000000".
    std::snprintf(b, sizeof b, "%*.*f", w, d, v);
    return b;
}
// G12.4 writes 1.5 as F8.3 followed by four blanks: eight characters and four blanks make twelve.
const std::string param_field = "   1.500    ";  // G12.4 of 1.5

// (G12.4,2X,I3,2X,n(F16.8,1X)): a row line of selector -3; the trailing 1X writes nothing.
std::string row(int m, const std::vector<double>& v) {
    char order[8];
    // %3d gives "  1" for 1 and "-12" for -12, matching an I3 field.
    std::snprintf(order, sizeof order, "%3d", m);
    std::string line = param_field + "  " + order + "  ";
    // A blank follows each value but the last, so a row of eight values is 12+2+3+2+8*16+7 = 154
    // characters long.
    for (std::size_t k = 0; k < v.size(); ++k) line += fixed(v[k], 16, 8) + (k + 1 < v.size() ? " " : "");
    return line;
}
// (G12.4,2X,4(F16.8,1X)), (G12.4,2X,2(F15.8,2X)), (G12.4,2X,F15.8)
std::string param4(double a, double b, double c, double d) {
    return param_field + "  " + fixed(a, 16, 8) + " " + fixed(b, 16, 8) + " " + fixed(c, 16, 8) + " " + fixed(d, 16, 8);
}
// The two- and one-value forms use F15.8 fields, not F16.8, and put two blanks before each value.
std::string param2(double a, double b) { return param_field + "  " + fixed(a, 15, 8) + "  " + fixed(b, 15, 8); }
std::string param1(double a) { return param_field + "  " + fixed(a, 15, 8); }

// Values that tell every slot apart.
OrderResult sample(int m) {
    OrderResult r;
    r.order = m;
    for (int k = 0; k < 8; ++k) {
        // Slots 0 to 3 hold 0.11 to 0.14 and slots 4 to 7 hold 0.21 to 0.24, so the reflection
        // half never equals the transmission half.
        r.efficiency[k] = 0.11 + 0.01 * k + (k >= 4 ? 0.06 : 0.0);
        // Runs from -170.5 in steps of 21.25, so slot 7 is -21.75; every phase is distinct and
        // negative.
        r.phase[k] = -170.5 + 21.25 * k;
        r.modulus[k] = 1.1 + 0.1 * k;
        r.amplitude[k] = cplx(0.5 - 0.1 * k, 0.01 * (k + 1));
    }
    r.RE = 0.31, r.RM = 0.32, r.TE = 0.41, r.TM = 0.42;
    r.tan_r = -0.51, r.cos_r = 0.52, r.tan_t = 0.61, r.cos_t = -0.62;
    return r;
}
// Only `order` depends on the argument of sample, so the values of `v` match those of sample(m)
// for any m.
const OrderResult v = sample(0);

std::vector<double> slice(const std::array<double, 8>& a, int from, int n) {
    // Needs from + n <= 8; slice(a, 4, 4) gives the transmission half.
    return std::vector<double>(a.begin() + from, a.begin() + from + n);
}
// `half` is 0 or 4. The result interleaves the real and imaginary parts of four amplitudes; with
// half 4 it covers amplitude[4..7], i.e. 0.1, 0.05, 0.0, 0.06, ...
std::vector<double> amplitudes(int half) {
    std::vector<double> out(8);
    for (int k = 0; k < 4; ++k) {
        out[2 * k] = v.amplitude[half + k].real();
        out[2 * k + 1] = v.amplitude[half + k].imag();
    }
    return out;
}

std::string padded(const std::string& name) {
    std::string text = name;
    // The writers get the name blank-padded to 260 characters; a longer path would be cut here.
    text.resize(260, ' ');
    return text;
}

// The files of a directory with their records (the console capture excepted).
std::map<std::string, std::vector<std::string>> files_in(const ScratchDir& dir, const std::string& root) {
    std::map<std::string, std::vector<std::string>> out;
    // Lists every entry of `root`, so an extra file that the writers create makes the map
    // comparison fail.
    for (const auto& e : std::filesystem::directory_iterator(root)) {
        const std::string name = e.path().filename().string();
        if (name != "console.txt") out[name] = records_of(dir.slurp(name));
    }
    return out;
}

struct PerOrderCase {
    int i_out, i_eff, order;
    const char* base;
    // Maps each expected file name to its records; an empty map means that no file may appear.
    std::map<std::string, std::vector<std::string>> files;
};

TEST(PerOrderFiles, WhichFilesReceiveWhichLine) {
    // i_out 1 writes the reflection side, 2 the transmission side and 3 both. The cases show what
    // i_eff selects per order file: 0 efficiency, 1 efficiency and phase, 2 modulus and phase, 3
    // phase. With 4 only EE and MM are written; 5 writes untagged ellipsometric files for order 0
    // alone. With 6 or 9 nothing is written, and a negative value opens files but writes nothing.
    const std::vector<PerOrderCase> cases = {
        {1, 0, 1, "res", {{"resp01.ree", {param1(v.efficiency[0])}}, {"resp01.rem", {param1(v.efficiency[1])}},
                          {"resp01.rme", {param1(v.efficiency[2])}}, {"resp01.rmm", {param1(v.efficiency[3])}}}},
        {2, 1, -1, "res", {{"resm01.tee", {param2(v.efficiency[4], v.phase[4])}},
                           {"resm01.tem", {param2(v.efficiency[5], v.phase[5])}},
                           {"resm01.tme", {param2(v.efficiency[6], v.phase[6])}},
                           {"resm01.tmm", {param2(v.efficiency[7], v.phase[7])}}}},
        {3, 2, 0, "res", {{"res000.tee", {param2(v.modulus[4], v.phase[4])}},
                          {"res000.tem", {param2(v.modulus[5], v.phase[5])}},
                          {"res000.tme", {param2(v.modulus[6], v.phase[6])}},
                          {"res000.tmm", {param2(v.modulus[7], v.phase[7])}},
                          {"res000.ree", {param2(v.modulus[0], v.phase[0])}},
                          {"res000.rem", {param2(v.modulus[1], v.phase[1])}},
                          {"res000.rme", {param2(v.modulus[2], v.phase[2])}},
                          {"res000.rmm", {param2(v.modulus[3], v.phase[3])}}}},
        {1, 3, -12, "res", {{"resm12.ree", {param1(v.phase[0])}}, {"resm12.rem", {param1(v.phase[1])}},
                            {"resm12.rme", {param1(v.phase[2])}}, {"resm12.rmm", {param1(v.phase[3])}}}},
        {2, 4, 1, "res", {{"resp01.tee", {param1(v.TE)}}, {"resp01.tmm", {param1(v.TM)}}}},
        {3, 4, 7, "res", {{"resp07.tee", {param1(v.TE)}}, {"resp07.tmm", {param1(v.TM)}},
                          {"resp07.ree", {param1(v.RE)}}, {"resp07.rmm", {param1(v.RM)}}}},
        {1, 5, 0, "res", {{"res.rta", {param1(v.tan_r)}}, {"res.rco", {param1(v.cos_r)}}}},
        {3, 5, 0, "res", {{"res.tta", {param1(v.tan_t)}}, {"res.tco", {param1(v.cos_t)}},
                          {"res.rta", {param1(v.tan_r)}}, {"res.rco", {param1(v.cos_r)}}}},
        {1, 5, 1, "res", {}},
        {1, 6, 0, "res", {}},
        {3, 6, 2, "res", {}},
        {2, 9, 0, "res", {}},
        // A negative quantity writes nothing, yet opens and so creates the four files of a side.
        {2, -1, 2, "res", {{"resp02.tee", {}}, {"resp02.tem", {}}, {"resp02.tme", {}}, {"resp02.tmm", {}}}},
        // The run index has become part of the base name.
        {1, 4, 1, "res5.txt", {{"res5.txtp01.ree", {param1(v.RE)}}, {"res5.txtp01.rmm", {param1(v.RM)}}}},
    };
    for (const PerOrderCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "i_out " << c.i_out << ", i_eff " << c.i_eff << ", order " << c.order);
        ScratchDir dir;
        const std::string base = dir.path(c.base);
        std::string fname_out = padded(base);
        OrderResult res = sample(c.order);
        // The base length tells the writer where the order tag and extension go, e.g. "res" plus
        // "p01" plus ".ree".
        write_order_results(c.i_out, c.i_eff, s, fname_out, static_cast<int>(base.size()), param, res);
        // Exact map equality also rules out stray files for the quantities that were not selected.
        EXPECT_EQ(files_in(dir, dir.path("")), c.files);
        // Each run appends its own line.
        write_order_results(c.i_out, c.i_eff, s, fname_out, static_cast<int>(base.size()), param, res);
        // Files opened a second time are appended to, so each file holds twice its records; files
        // with no records stay empty.
        for (const auto& [name, records] : c.files) EXPECT_EQ(records_of(dir.slurp(name)).size(), 2 * records.size());
    }
}

// A file that cannot be opened stops the run at once, which shows the order of the files:
// an order's transmission files come before its reflection files, each side in the order
// EE, EM, ME, MM.
TEST(PerOrderFiles, TransmissionBeforeReflection) {
    struct Case {
        const char* blocked;
        std::vector<std::string> written;
    };
    const Case cases[] = {
        {"resm01.ree", {"resm01.tee", "resm01.tem", "resm01.tme", "resm01.tmm"}},
        {"resm01.tme", {"resm01.tee", "resm01.tem"}},
        {"resm01.rmm", {"resm01.tee", "resm01.tem", "resm01.tme", "resm01.tmm", "resm01.ree", "resm01.rem", "resm01.rme"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blocked);
        ScratchDir dir;
        // A directory under the file's name makes the open fail, so the run stops at that file.
        std::filesystem::create_directory(dir.path(c.blocked));
        const std::string base = dir.path("res");
        std::string fname_out = padded(base);
        const auto [status, out] = stopped(
            [&] { write_order_results(3, 0, s, fname_out, static_cast<int>(base.size()), param, sample(-1)); });
        EXPECT_EQ(status, 95);
        EXPECT_EQ(out, "  cannot open output file \r\n");
        std::map<std::string, std::vector<std::string>> files = files_in(dir, dir.path(""));
        files.erase(c.blocked);
        std::vector<std::string> names;
        for (const auto& [name, records] : files) {
            names.push_back(name);
            // Each file opened before the blocked one holds its single line, so it was written
            // before the stop.
            EXPECT_EQ(records.size(), 1u) << name;
        }
        std::vector<std::string> expected = c.written;
        // The map yields names in sorted order, so the expected list is sorted to compare sets,
        // not write order.
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names, expected);
    }
}

struct SummaryCase {
    int i_out, i_eff, order;
    std::vector<std::string> lines;
};

TEST(SummaryFile, LinesOfAnOrderByLayoutAndQuantity) {
    const std::vector<double> eff = slice(v.efficiency, 0, 8), ph = slice(v.phase, 0, 8), mod = slice(v.modulus, 0, 8);
    // i_out 6 and 0 write all eight slots, 4 only slots 0 to 3 and 5 only slots 4 to 7. The
    // ellipsometric line of i_eff 5 has no order column and belongs to order 0 alone. i_eff 7 or
    // -1 and i_out 7 or 9 write no line.
    const std::vector<SummaryCase> cases = {
        {6, 0, 1, {row(1, eff)}},
        {0, 0, 1, {row(1, eff)}},
        {4, 0, 1, {row(1, slice(v.efficiency, 0, 4))}},
        {5, 0, 1, {row(1, slice(v.efficiency, 4, 4))}},
        {6, 1, -2, {row(-2, eff), row(-2, ph)}},
        {4, 1, 0, {row(0, slice(v.efficiency, 0, 4)), row(0, slice(v.phase, 0, 4))}},
        {5, 2, -1, {row(-1, slice(v.modulus, 4, 4)), row(-1, slice(v.phase, 4, 4))}},
        {0, 2, 3, {row(3, mod), row(3, ph)}},
        {4, 3, 0, {row(0, slice(v.phase, 0, 4))}},
        {6, 3, 0, {row(0, ph)}},
        {6, 4, 1, {row(1, {v.RE, v.RM, v.TE, v.TM})}},
        {4, 4, 1, {row(1, {v.RE, v.RM})}},
        {5, 4, 1, {row(1, {v.TE, v.TM})}},
        {6, 5, 0, {param4(v.tan_r, v.cos_r, v.tan_t, v.cos_t)}},
        {4, 5, 0, {param2(v.tan_r, v.cos_r)}},
        {5, 5, 0, {param2(v.tan_t, v.cos_t)}},
        {6, 5, 1, {}},
        {6, 6, 2, {row(2, amplitudes(0)), row(2, amplitudes(4))}},
        {4, 6, 2, {row(2, amplitudes(0))}},
        {5, 6, 2, {row(2, amplitudes(4))}},
        {6, 7, 0, {}},
        {6, -1, 0, {}},
        {7, 0, 0, {}},
        {9, 6, 0, {}},
    };
    for (const SummaryCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "i_out " << c.i_out << ", i_eff " << c.i_eff << ", order " << c.order);
        ScratchDir dir;
        std::string fname_out = padded(dir.path("summary.txt"));
        // A base length of 0 means that the padded name itself is the file, with no order tag
        // added.
        write_order_results(c.i_out, c.i_eff, s, fname_out, 0, param, sample(c.order));
        // The file is opened and closed, and so created, even when nothing is written.
        ASSERT_TRUE(file_exists(dir.path("summary.txt")));
        EXPECT_EQ(records_of(dir.slurp("summary.txt")), c.lines);
        // The summary writer leaves the caller's name field as it was.
        EXPECT_EQ(fname_out, padded(dir.path("summary.txt")));
    }
}

TEST(SummaryFile, ClosingRecordEndsTheBlock) {
    ScratchDir dir;
    std::string fname_out = padded(dir.path("summary.txt"));
    // i_out 0 with i_eff 4 gives one row of RE, RM, TE, TM; the closing record then adds an empty
    // line.
    write_order_results(0, 4, s, fname_out, 0, param, sample(0));
    close_summary_block(fname_out);
    EXPECT_EQ(records_of(dir.slurp("summary.txt")), (std::vector<std::string>{row(0, {v.RE, v.RM, v.TE, v.TM}), ""}));

    // The closing record needs the file that the run's lines went to.
    const auto [status, out] = stopped([&] { close_summary_block(padded(dir.path("missing.txt"))); });
    EXPECT_EQ(status, 95);
    EXPECT_EQ(out, "  cannot open output file \r\n");
    // A failed open for the closing record does not create the file.
    EXPECT_FALSE(file_exists(dir.path("missing.txt")));
}

TEST(EnergyBalance, FileNameFromTheRunIndex) {
    const std::pair<int, const char*> cases[] = {
        {0, "energy_error.txt"},      {7, "energy_error7.txt"},       {-7, "energy_error7.txt"},
        {1234, "energy_error1234.txt"}, {-1, "energy_error1.txt"}, {10000, "energy_error****.txt"},
    };
    for (const auto& [iter, name] : cases) {
        SCOPED_TRACE(iter);
        EXPECT_EQ(energy_file_name(iter), name);
        ScratchDir dir;
        // Without this guard the file would be written to the directory the test binary runs in.
        CurrentDir here(dir.path(""));
        write_energy_balance(iter, s, param, 1.0e-3, -2.5e-2);
        // The second call appends, so the file holds both records in call order, each in the F15.8
        // pair layout.
        write_energy_balance(iter, s, param, 0.0, 0.5);
        EXPECT_EQ(records_of(dir.slurp(name)), (std::vector<std::string>{param2(1.0e-3, -2.5e-2), param2(0.0, 0.5)}));
    }
}

TEST(ResultFileFailures, OpenAndWrite) {
    ScratchDir dir;
    const std::string missing = dir.path("no/such/dir/res");
    std::string missing_dir = padded(missing);
    auto [status, out] = stopped([&] { write_order_results(6, 0, s, missing_dir, 0, param, sample(0)); });
    EXPECT_EQ(status, 95);
    EXPECT_EQ(out, "  cannot open output file \r\n");
    std::tie(status, out) = stopped([&] {
        // With the base length set, the open of the first per-order file under the missing
        // directory fails in the same way.
        write_order_results(1, 0, s, missing_dir, static_cast<int>(missing.size()), param, sample(0));
    });
    EXPECT_EQ(status, 95);
    {
        // A directory named as the run's energy file makes its open fail.
        std::filesystem::create_directory(dir.path("energy_error3.txt"));
        CurrentDir here(dir.path(""));
        std::tie(status, out) = stopped([&] { write_energy_balance(3, s, param, 0.0, 0.0); });
        EXPECT_EQ(status, 95);
        EXPECT_EQ(out, "  cannot open output file \r\n");
    }

    // A failed write is reported once the file is closed.
    std::string full = padded("/dev/full");
    if (file_exists("/dev/full")) {
        // /dev/full accepts the open and fails the write, which surfaces as status 96 rather than
        // 95.
        std::tie(status, out) = stopped([&] { write_order_results(6, 1, s, full, 0, param, sample(0)); });
        EXPECT_EQ(status, 96);
        EXPECT_EQ(out, "  write error output file\r\n");
        std::tie(status, out) = stopped([&] { close_summary_block(full); });
        EXPECT_EQ(status, 96);
        // Nothing to write: no failure.
        write_order_results(6, 7, s, full, 0, param, sample(0));
    }
    const std::string base = dir.path("res");
    std::string fname_out = padded(base);
    // Room for the console message, not for the first line (31 bytes).
    std::tie(status, out) = stopped_with_file_limit(dir, 28, [&] {
        write_order_results(2, 0, s, fname_out, static_cast<int>(base.size()), param, sample(0));
    });
    EXPECT_EQ(status, 96);
    EXPECT_EQ(out, "  write error output file\r\n");
    // The first file keeps no part of its line; the run stops before the next one.
    EXPECT_EQ(dir.slurp("res000.tee"), "");
    EXPECT_FALSE(file_exists(dir.path("res000.tem")));
}

// Runs `body` with the console captured; a stopped run shows as a test failure.
template <class Body>
std::string stopped_or_done(Body body) {
    // The console is captured even when the run stops, so the returned text also holds the lines
    // printed before the stop.
    testing::internal::CaptureStdout();
    try {
        body();
    } catch (const RunStop& stop) {
        ADD_FAILURE() << "run stopped with status " << stop.status;
    }
    return testing::internal::GetCapturedStdout();
}

// The result phase of a run on a plane interface, with its file side: the lines hold the
// Fresnel efficiencies, and the energy-balance line shows that nothing is lost.
TEST(ResultPhaseToFiles, PlaneInterface) {
    struct Case {
        int i_out, nop_first, nop_last, iter;
        std::size_t summary_lines;  // order lines
        bool closing_record;
    };
    const Case cases[] = {
        {0, -1, 1, 7, 3, true},
        {6, -1, 1, 7, 3, false},
        {0, 5, 9, 0, 0, true},  // a window without orders of the run
        {4, 0, 0, 1234, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "i_out " << c.i_out << ", window " << c.nop_first << ".." << c.nop_last);
        ScratchDir dir;
        CurrentDir here(dir.path(""));
        const int n = 3, iomin = -1;
        // k0 is about 9.929, so order 0 has kx of about 4.965. Order -1 has kx of about 4.965 -
        // 20.944 = -15.98, and order 1 about 25.9, both beyond k0*1.5 of about 14.89. Only order 0
        // propagates.
        const double n1 = 1.0, n2 = 1.5, lambda = 0.6328, perd = 0.3, th = radians(30), k0 = 2 * pi / lambda;
        const cplx k2_1 = k0 * k0 * n1 * n1, k2_2 = k0 * k0 * n2 * n2;
        std::vector<cplx> kz1(n), kz2(n);
        for (int i = 0; i < n; ++i) {
            const double kx = k0 * n1 * std::sin(th) + (iomin + i) * 2 * pi / perd;
            // For the evanescent orders, k2 - kx*kx is a negative real, and the complex principal
            // root gives a positive imaginary kz.
            kz1[i] = std::sqrt(k2_1 - kx * kx);
            kz2[i] = std::sqrt(k2_2 - kx * kx);
        }
        PlaneInterface plane(n, k2_1, k2_2, kz1, kz2);
        ResultInput in{plane.r.ref(), plane.t.ref(), kz1, kz2, k2_1, k2_2, iomin, 1, lambda, param,
                       true, c.i_out, false, 0, false, c.nop_first, c.nop_last, {}};
        OutputControl out;
        out.lfout = true;
        out.i_out = c.i_out;
        out.i_format = s;
        out.fname_out = padded("summary.txt");
        bool failed = false;
        // Runs before result_phase, with the same window and order count; `failed` reports whether
        // the files could be set up.
        prepare_result_files(15, c.i_out, 0, -s, c.nop_first, c.nop_last, n, out.fname_out, failed, out.name_end);
        ASSERT_FALSE(failed);
        int status = 0;
        const std::string console = stopped_or_done([&] { status = result_phase(in, result_file_output(out, c.iter)); });
        // A run that ends normally returns status 1, as the program's runs do.
        EXPECT_EQ(status, 1) << console;

        std::vector<std::string> recs = records_of(dir.slurp("summary.txt"));
        // The records are the header, one line per order in the window, and, for i_out 0 only, the
        // empty closing record.
        ASSERT_EQ(recs.size(), 1 + c.summary_lines + (c.closing_record ? 1 : 0));
        recs.erase(recs.begin());  // the header
        if (c.closing_record) {
            EXPECT_EQ(recs.back(), "");
        }
        // i_out 4 writes only the reflection half, so the Fresnel check needs the full rows of the
        // three-order cases.
        if (c.i_out != 4 && c.summary_lines == 3) {
            const double kt = k0 * n1 * std::sin(th);
            // powers returns the plane-interface reflectance for TE (false) and TM (true) at the
            // tangential wave number kt of order 0.
            const double rs2 = thin_film::powers({n1 * n1, n2 * n2}, {}, k0, kt * kt, false).r;
            const double rp2 = thin_film::powers({n1 * n1, n2 * n2}, {}, k0, kt * kt, true).r;
            std::istringstream line(recs[1]);
            double p, ree, rem, rme, rmm, tee, tem, tme, tmm;
            int m;
            line >> p >> m >> ree >> rem >> rme >> rmm >> tee >> tem >> tme >> tmm;
            EXPECT_EQ(m, 0);
            EXPECT_NEAR(ree, rs2, 1e-8);
            EXPECT_NEAR(rmm, rp2, 1e-8);
            // The interface is lossless, so each transmitted efficiency is one minus the
            // reflectance.
            EXPECT_NEAR(tee, 1 - rs2, 1e-8);
            EXPECT_NEAR(tmm, 1 - rp2, 1e-8);
            // PlaneInterface has no TE/TM mixing, so the cross terms are exactly zero, not merely
            // small.
            EXPECT_EQ(rem + rme + tem + tme, 0.0);
            EXPECT_EQ(recs[0], row(-1, std::vector<double>(8, 0.0)));  // evanescent orders carry no flux
        }
        const std::vector<std::string> energy = records_of(dir.slurp(energy_file_name(c.iter)));
        ASSERT_EQ(energy.size(), 1u);
        std::istringstream line(energy[0]);
        // The errors start at 1, so a line that fails to parse fails the near-zero checks below.
        double p, error_te = 1, error_tm = 1;
        line >> p >> error_te >> error_tm;
        EXPECT_EQ(p, param);
        EXPECT_NEAR(error_te, 0.0, 1e-8);
        EXPECT_NEAR(error_tm, 0.0, 1e-8);
    }
}

}  // namespace
}  // namespace vexint
