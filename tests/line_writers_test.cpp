/*
 * Tests the driver's fixed-format line writers. The `written` helper runs a writer on a fresh
 * scratch file and reads the text back. Each test then compares that text with an exact record,
 * reads it back token by token, or expects it to be empty. The tests cover: worked lines for each
 * selector s, a readback of every selector, zeroing of tiny row values in place, selectors outside
 * the valid range, and the failure flag that stays raised once set. Every record the writers
 * produce ends in "\r\n".
 */
#include "driver/line_writers.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/test_support.hpp"

namespace vexint {
namespace {

// Runs `write` on a fresh file and returns what it holds.
std::string written(const std::function<void(OutFile&, bool&)>& write, bool& failed) {
    ScratchDir dir;
    // Unit 20 is opened in a mode that creates the file or appends to it; a new ScratchDir gives
    // an empty file, so the result holds only what `write` adds.
    std::optional<OutFile> file = open_output(20, dir.path("lines.txt"), OpenMode::new_or_existing_append);
    if (!file) ADD_FAILURE() << "cannot open the scratch file";
    // The caller's flag goes straight to the writer, so the caller can see whether any write
    // failed.
    write(*file, failed);
    file->close();
    return dir.slurp("lines.txt");
}

// Overload for writes that must succeed: the flag starts false and has to stay false.
std::string written(const std::function<void(OutFile&, bool&)>& write) {
    bool failed = false;
    std::string text = written(write, failed);
    EXPECT_FALSE(failed);
    return text;
}

// Each case writes exactly one record; the expected text lists every blank, so any change in field
// widths or skips breaks the match.
TEST(LineWriters, WorkedLines) {
    struct Case {
        const char* what;
        std::function<void(OutFile&, bool&)> write;
        const char* line;
    };
    const Case cases[] = {
        {"row4 s=-6, the last value zeroed",
         [](OutFile& f, bool& failed) {
             // 1e-20 is below zero_threshold, so the row writer prints it as 0.0000E+00, the same
             // as the real 0.0 before it.
             std::array<double, 4> v{0.5, 0.25, 0.0, 1.0E-20};
             write_row4(f, -6, 1.0, 0, 0, v, failed);
         },
         "   1.000        0    5.0000E-01   2.5000E-01   0.0000E+00   0.0000E+00"},
        {"row2 s=1, the last blanks belong to the G16.8 field",
         [](OutFile& f, bool& failed) {
             std::array<double, 2> v{0.03125, 12.5};
             // With s = 1 both order columns are written (-1 and -1), ahead of a value in exponent
             // form and one in plain form.
             write_row2(f, 1, 0.0, -1, -1, v, failed);
         },
         "   0.000       -1   -1       0.31250000E-01    12.500000    "},
        {"param2 s=-3",
         [](OutFile& f, bool& failed) { write_param2(f, -3, 632.8, std::array{0.5, -0.00012}, failed); },
         "   632.8           0.50000000      -0.00012000"},
        // The blank skips the writers do not share: write_row8 has none between the last order
        // column and the first value for s = 4 and s = -4, where write_row4 has two and one.
        {"row8 s=4",
         [](OutFile& f, bool& failed) {
             std::array<double, 8> v{1, 2, 3, 4, 5, 6, 7, 8};
             write_row8(f, 4, 2.0, 3, 3, v, failed);
         },
         "   2.000        3    3      1.0000       2.0000       3.0000       4.0000       5.0000       6.0000"
         "       7.0000       8.0000"},
        {"row4 s=4",
         [](OutFile& f, bool& failed) {
             std::array<double, 4> v{1, 2, 3, 4};
             write_row4(f, 4, 2.0, 3, 3, v, failed);
         },
         "   2.000        3    3        1.0000       2.0000       3.0000       4.0000"},
        {"row8 s=-4",
         [](OutFile& f, bool& failed) {
             std::array<double, 8> v{1, 2, 3, 4, 5, 6, 7, 8};
             // With s = -4 only the first order (3) is written, so the 99 never appears; compare
             // with the s = 4 line above.
             write_row8(f, -4, 2.0, 3, 99, v, failed);
         },
         "   2.000        3      1.0000       2.0000       3.0000       4.0000       5.0000       6.0000"
         "       7.0000       8.0000"},
        {"row4 s=-4",
         [](OutFile& f, bool& failed) {
             std::array<double, 4> v{1, 2, 3, 4};
             write_row4(f, -4, 2.0, 3, 99, v, failed);
         },
         "   2.000        3        1.0000       2.0000       3.0000       4.0000"},
        // s = -1: write_row8 puts 4X after its order column, write_row4 2X.
        {"row8 s=-1",
         [](OutFile& f, bool& failed) {
             std::array<double, 8> v{0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.25};
             // s = -1 also writes one order column: -7 is shown and the second order, 0, is
             // dropped.
             write_row8(f, -1, 1.0, -7, 0, v, failed);
         },
         "   1.000       -7      0.50000000       0.50000000       0.50000000       0.50000000    "
         "   0.50000000       0.50000000       0.50000000       0.25000000    "},
        {"row4 s=-1",
         [](OutFile& f, bool& failed) {
             std::array<double, 4> v{0.5, 0.5, 0.5, 0.25};
             write_row4(f, -1, 1.0, -7, 0, v, failed);
         },
         "   1.000       -7    0.50000000       0.50000000       0.50000000       0.25000000    "},
        {"row1 s=2",
         [](OutFile& f, bool& failed) {
             double v = 0.75;
             write_row1(f, 2, 1.0, 5, 5, v, failed);
         },
         "   1.000        5    5       0.7500    "},
        // The parameter writers zero nothing: 1e-20 stays, in exponent form.
        {"param1 s=1",
         [](OutFile& f, bool& failed) { write_param1(f, 1, 1.0, 1.0E-20, failed); },
         "   1.000       0.10000000E-19"},
        {"param4 s=-2",
         [](OutFile& f, bool& failed) { write_param4(f, -2, 1.0, std::array{0.5, 1.0E-20, -2.0, 0.0}, failed); },
         "   1.000            0.5000       0.1000E-19   -2.000        0.000    "},
        // Orders without an I3 form fill their column with asterisks.
        {"row1 s=3 with orders -100 and 1000",
         [](OutFile& f, bool& failed) {
             double v = 0.5;
             // -100 and 1000 do not fit a three-character integer field, so each order column is
             // filled with asterisks.
             write_row1(f, 3, 1.0, -100, 1000, v, failed);
         },
         "   1.000      ***  ***        0.50000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The writers end each record with CR LF, which is appended here to the bare expected
        // line.
        EXPECT_EQ(written(c.write), std::string(c.line) + "\r\n");
    }
}

// Every selector of every writer: the record reads back as the parameter, one order column for
// s < 0 and two for s > 0, then the values in order, to the precision of the selector's fields;
// the fixed-point selectors (3, 4) never use an exponent, the scientific ones (5, 6) always.
TEST(LineWriters, EverySelectorReadsBack) {
    // Eight distinct values, some negative, so a value written in the wrong position fails the
    // comparison.
    const std::vector<double> source{0.123456789, -0.5, 0.75, 0.0625, 0.2, -0.3, 0.4, 0.9};
    for (int s = -6; s <= 6; ++s) {
        if (s == 0) continue;
        // Odd |s| write eight significant digits, as in 0.50000000 for s = -3; even |s| write
        // four, as in 1.0000 for s = 4. The tolerance follows.
        const double tolerance = std::abs(s) % 2 == 1 ? 1e-7 : 1e-3;
        const bool two_orders = s > 0;
        for (const std::size_t n : {8u, 4u, 2u, 1u}) {
            for (const bool row : {true, false}) {
                // No parameter writer takes eight values, so this combination has no writer to
                // call.
                if (!row && n == 8) continue;
                SCOPED_TRACE(testing::Message() << "s " << s << ", " << n << " values, " << (row ? "row" : "param"));
                std::array<double, 8> v{};
                std::copy_n(source.begin(), n, v.begin());
                const std::string text = written([&](OutFile& f, bool& failed) {
                    // Only the first n slots of v hold source values; the spans fix each writer's
                    // size at compile time.
                    if (row && n == 8) write_row8(f, s, 632.8, -3, -3, std::span<double, 8>(v.data(), 8), failed);
                    if (row && n == 4) write_row4(f, s, 632.8, -3, -3, std::span<double, 4>(v.data(), 4), failed);
                    if (row && n == 2) write_row2(f, s, 632.8, -3, -3, std::span<double, 2>(v.data(), 2), failed);
                    if (row && n == 1) write_row1(f, s, 632.8, -3, -3, v[0], failed);
                    if (!row && n == 4) write_param4(f, s, 632.8, std::span<const double, 4>(v.data(), 4), failed);
                    if (!row && n == 2) write_param2(f, s, 632.8, std::span<const double, 2>(v.data(), 2), failed);
                    if (!row && n == 1) write_param1(f, s, 632.8, v[0], failed);
                });
                // The first CR LF must be the last two characters, which proves a single record.
                ASSERT_EQ(text.find("\r\n"), text.size() - 2) << "one record";
                std::istringstream in(text);
                std::vector<std::string> tokens;
                for (std::string t; in >> t;) tokens.push_back(t);
                // Parameter writers write no order column; row writers write two for s > 0 and one
                // for s < 0.
                const std::size_t orders = row ? (two_orders ? 2 : 1) : 0;
                ASSERT_EQ(tokens.size(), 1 + orders + n) << text;
                EXPECT_EQ(tokens[0], "632.8");
                for (std::size_t k = 1; k <= orders; ++k) EXPECT_EQ(tokens[k], "-3");
                for (std::size_t k = 0; k < n; ++k) {
                    const std::string& t = tokens[1 + orders + k];
                    EXPECT_NEAR(std::strtod(t.c_str(), nullptr), source[k], tolerance) << t;
                    const int kind = std::abs(s);
                    // Kinds 1 and 2 are not checked for an exponent; the worked lines show they
                    // write either form.
                    if (kind == 3 || kind == 4) {
                        EXPECT_EQ(t.find('E'), std::string::npos) << t;
                    } else if (kind == 5 || kind == 6) {
                        EXPECT_NE(t.find('E'), std::string::npos) << t;
                    }
                }
            }
        }
    }
}

TEST(LineWriters, ZeroingThreshold) {
    // The threshold is pinned exactly, because the cases below sit just around it.
    EXPECT_EQ(zero_threshold, 1.0000000168623835e-16);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double value;
        bool zeroed;
    };
    const Case cases[] = {
        {1.0E-17, true}, {-1.0E-17, true}, {1.0E-16, true},  // 1e-16 as a double lies below the threshold
        {-0.0, true},    {2.0E-16, false}, {-2.0E-16, false}, {nan, false},
        // Only a threshold greater than |v| zeroes: the threshold itself stays.
        {zero_threshold, false}, {-zero_threshold, false},
    };
    // The row writers zero before they look at the selector, so also when they write nothing.
    for (const int s : {-5, 0, 7}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "s " << s << ", value " << c.value);
            // The writers take these arrays by reference and change them in place; the checks
            // below read them after the call.
            std::array<double, 8> v8;
            std::array<double, 4> v4;
            std::array<double, 2> v2;
            double v1 = c.value;
            v8.fill(c.value);
            v4.fill(c.value);
            v2.fill(c.value);
            const std::string text = written([&](OutFile& f, bool& failed) {
                write_row8(f, s, 1.0, 0, 0, v8, failed);
                write_row4(f, s, 1.0, 0, 0, v4, failed);
                write_row2(f, s, 1.0, 0, 0, v2, failed);
                write_row1(f, s, 1.0, 0, 0, v1, failed);
            });
            std::vector<double> all(v8.begin(), v8.end());
            all.insert(all.end(), v4.begin(), v4.end());
            all.insert(all.end(), v2.begin(), v2.end());
            all.push_back(v1);
            for (const double v : all) {
                if (c.zeroed) {
                    EXPECT_EQ(v, 0.0);
                    // A zeroed value is +0, even when the input was -0.0.
                    EXPECT_FALSE(std::signbit(v));
                } else if (std::isnan(c.value)) {
                    EXPECT_TRUE(std::isnan(v));
                } else {
                    EXPECT_EQ(v, c.value);
                }
            }
            // Only s = -5 is a valid selector here; its scientific fields show an exponent for
            // values that survive.
            if (s != -5) {
                EXPECT_EQ(text, "");
            } else if (c.zeroed) {
                // A zeroed value prints with exponent E+00, so "E-1" must not appear anywhere in
                // the record.
                EXPECT_EQ(text.find("E-1"), std::string::npos) << text;
            } else if (!std::isnan(c.value)) {
                EXPECT_NE(text.find("E-16"), std::string::npos) << text;
            }
        }
    }
}

TEST(LineWriters, SelectorsOutsideTheirRangeWriteNothing) {
    // The int extremes check that selectors far outside the range are also rejected and write
    // nothing.
    for (const int s : {0, 7, -7, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()}) {
        SCOPED_TRACE(s);
        // Running with the flag both false and true shows that an empty write neither sets nor
        // clears it.
        for (const bool preset : {false, true}) {
            bool failed = preset;
            const std::string text = written(
                [&](OutFile& f, bool& flag) {
                    std::array<double, 8> v{};
                    write_row8(f, s, 1.0, 0, 0, v, flag);
                    write_param4(f, s, 1.0, std::array{1.0, 2.0, 3.0, 4.0}, flag);
                    write_param2(f, s, 1.0, std::array{1.0, 2.0}, flag);
                    write_param1(f, s, 1.0, 1.0, flag);
                },
                failed);
            EXPECT_EQ(text, "");
            EXPECT_EQ(failed, preset);
        }
    }
}

TEST(LineWriters, FailedWriteRaisesTheFlagAndNothingClearsIt) {
    // /dev/full opens, but every write to it fails for lack of space; the test is skipped where
    // the device is absent.
    std::optional<OutFile> full = open_output(20, "/dev/full", OpenMode::existing_append);
    if (!full) GTEST_SKIP() << "no /dev/full";
    bool failed = false;
    write_param1(*full, 1, 1.0, 2.0, failed);
    EXPECT_TRUE(failed);
    std::array<double, 2> v{1.0, 2.0};
    // The flag is reset so the row writer must raise it by itself.
    failed = false;
    write_row2(*full, -2, 1.0, 0, 0, v, failed);
    EXPECT_TRUE(failed);

    // A later successful write leaves the flag raised.
    const std::string text = written(
        [&](OutFile& f, bool& flag) { write_param2(f, 4, 1.0, std::array{1.0, 2.0}, flag); }, failed);
    EXPECT_TRUE(failed);
    // With s = 4 the parameter writer writes the parameter, no order column, and four-digit
    // fields.
    EXPECT_EQ(text, "   1.000           1.0000       2.0000\r\n");
}

}  // namespace
}  // namespace vexint
