#include "driver/format.hpp"

#include "driver/fp_mode.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <xmmintrin.h>

namespace vexint {
namespace {

using namespace std::string_view_literals;
using cd = std::complex<double>;

// Wraps one edit in parentheses and formats one value with it, keeping only the text.
std::string field(const std::string& edit, OutValue v) { return format_record("(" + edit + ")", {v}).text; }

struct Rendering {
    const char* edit;
    OutValue value;
    const char* expected;
};

void expect_renderings(const std::vector<Rendering>& cases) {
    for (const Rendering& c : cases) EXPECT_EQ(field(c.edit, c.value), c.expected) << c.edit;
}

TEST(FormattedField, WorkedRenderings) {
    expect_renderings({
        {"G12.4", 1.0, "   1.000    "},
        {"G12.4", 0.0, "   0.000    "},
        {"G12.4", 0.05, "  0.5000E-01"},
        {"G12.4", 0.099996, "  0.1000    "},
        {"G12.4", 123.456, "   123.5    "},
        {"G12.4", 999.96, "   1000.    "},
        {"G12.4", 12345.678, "  0.1235E+05"},
        {"G12.4", 1.0E-120, "  0.1000-119"},
        {"G16.8", 0.0, "   0.0000000    "},
        {"G16.8", -2.5E-9, " -0.25000000E-08"},
        {"G15.6E3", 1.5, "   1.50000     "},
        {"G15.6E3", -4.2E-5, " -0.420000E-004"},
        {"G15.6E3", 1.0E-300, "  0.100000E-299"},
        {"ES11.4", -234567.8, "-2.3457E+05"},
        {"ES11.4", 0.0, " 0.0000E+00"},
        {"ES12.4", 1.0E-100, "  1.0000-100"},
        {"E14.6", 1.0E-15, "  0.100000E-14"},
        {"F8.2", 0.5, "    0.50"},
        {"F12.6", 0.55, "    0.550000"},
        {"F8.2", 12345678.9, "********"},
        {"I3", -12, "-12"},
        {"I3", -100, "***"},
        {"I3", 1000, "***"},
        {"I4", 12345, "****"},
    });
}

// Points the rules leave open, decided once: the minus sign follows the sign bit (so a negative
// value that rounds to zero, and a negative zero, show as -0), exact ties round to even, and
// infinities and NaN are written as words in the longest form that fits.
TEST(FormattedField, SignsTiesAndNonFiniteValues) {
    // 0.125 and 0.375 are exact binary ties and go to the even digit, 0.12 and 0.38; 9999.5 rounds
    // to 10000 at four digits and so leaves G's F range; -Infinity needs nine columns, so F8.2
    // takes -Inf, and in two columns no word fits.
    const double inf = std::numeric_limits<double>::infinity();
    expect_renderings({
        {"F12.4", -0.00004, "     -0.0000"},
        {"F12.4", -0.0, "     -0.0000"},
        {"G12.4", -0.0, "  -0.000    "},
        {"ES11.4", -0.0, "-0.0000E+00"},
        {"E12.4", -1e-30, " -0.1000E-29"},
        {"F5.2", 0.125, " 0.12"},
        {"F5.2", 0.375, " 0.38"},
        {"F3.0", 2.5, " 2."},
        {"F3.0", 3.5, " 4."},
        {"F8.0", 0.3, "      0."},
        {"G12.4", 9999.5, "  0.1000E+05"},
        {"F8.2", std::numeric_limits<double>::quiet_NaN(), "     NaN"},
        {"F8.2", inf, "Infinity"},
        {"F8.2", -inf, "    -Inf"},
        {"G12.4", -inf, "   -Infinity"},
        {"F2.0", std::numeric_limits<double>::quiet_NaN(), "**"},
    });
}

// The run reads denormal operands as zero; a denormal is then written as a zero of its sign, in
// the zero forms, never as zero digits in a non-zero layout.
TEST(FormattedField, DenormalsUnderFlushToZero) {
    // The register is saved and put back before the checks, so nothing after the formatting calls
    // runs with flush-to-zero set.
    const unsigned saved = _mm_getcsr();
    set_flush_to_zero();
    const double tiny = std::numeric_limits<double>::denorm_min();
    const std::string e = field("E12.4", tiny), g = field("G12.4", tiny), es = field("ES12.4", -tiny);
    const std::vector<std::string> free = free_format({tiny});
    _mm_setcsr(saved);
    EXPECT_EQ(e, "  0.0000E+00");
    EXPECT_EQ(g, "   0.000    ");
    EXPECT_EQ(es, " -0.0000E+00");
    EXPECT_EQ(free, std::vector<std::string>{"   0.00000000000000     "});
}

// The digit before the point is kept: a field without room for it is filled with asterisks, as
// is an exponent that needs more digits than its form has.
TEST(FormattedField, OverflowFillsTheField) {
    // F5.3 fits 0.5 as 0.500, but -0.5 needs six columns; E12.4E1 has one exponent digit, so 1e8
    // fits and 1e10 does not; G5.4 needs 1.000 plus its four trailing blanks, nine columns.
    expect_renderings({
        {"F4.3", 0.5, "****"},
        {"F5.3", 0.5, "0.500"},
        {"F5.3", -0.5, "*****"},
        {"E9.4", 0.5, "*********"},
        {"E10.4", 0.5, "0.5000E+00"},
        {"E12.4E1", 1e10, "************"},
        {"E12.4E1", 1e8, "   0.1000E+9"},
        {"G12.4E1", 1e-12, "************"},
        {"G5.4", 1.0, "*****"},
        {"G9.4", 1.0, "1.000    "},
        {"I1", -1, "*"},
        {"I12", std::numeric_limits<int>::min(), " -2147483648"},
    });
}

// Reference renderings made once by gfortran (tests/data/gen_format_fixture.f90); the value is
// given by its bit pattern.
TEST(FormattedField, AgreesWithGfortranFixture) {
    std::ifstream in(VEXINT_TEST_DATA "/format_fixture.txt");
    ASSERT_TRUE(in) << "missing fixture";
    std::string line;
    int checked = 0;
    while (std::getline(in, line)) {
        const auto bar1 = line.find('|');
        const auto bar2 = line.find('|', bar1 + 1);
        ASSERT_NE(bar2, std::string::npos) << line;
        const std::string edit = line.substr(0, bar1);
        const std::string value = line.substr(bar1 + 1, bar2 - bar1 - 1);
        const std::string expected = line.substr(bar2 + 1);
        OutValue v;
        if (edit[0] == 'I') {
            int i = 0;
            std::from_chars(value.data(), value.data() + value.size(), i);
            v = i;
        } else {
            std::uint64_t bits = 0;
            std::from_chars(value.data(), value.data() + value.size(), bits, 16);
            v = std::bit_cast<double>(bits);
        }
        EXPECT_EQ(field(edit, v), expected) << line;
        ++checked;
    }
    EXPECT_GT(checked, 4000);
}

// nX writes n blanks and n(...) repeats a group; A without a width writes the text as is, while
// with a width it keeps the leftmost characters of a longer text or right-aligns a shorter one; a
// doubled quote writes one quote, and blanks and lower case in the list are accepted.
TEST(FormattedRecord, LayoutOfEditLists) {
    struct Case {
        const char* list;
        std::vector<OutValue> values;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"(G12.4,2X,I3,1X)", {1.0, 5}, "   1.000        5"},
        {"(G12.4,2X,I3,2X,4(ES12.4,1X))", {1.0, 0, 0.5, 0.25, 0.0, 0.0},
         "   1.000        0    5.0000E-01   2.5000E-01   0.0000E+00   0.0000E+00"},
        {"(G12.4,2X,2(I3,2X),3X,2(G16.8,1X))", {0.0, -1, -1, 0.03125, 12.5},
         "   0.000       -1   -1       0.31250000E-01    12.500000    "},
        {"(G12.4,2X,2(F15.8,2X))", {632.8, 0.5, -0.00012}, "   632.8           0.50000000      -0.00012000"},
        // Output stops at the first data edit without a value; the literal before it is written.
        {"(' Truncation: ',I5,'   thru',I5)", {-3}, " Truncation:    -3   thru"},
        {"('parameter',9X,'tan_r',7X,'cos_r')", {}, "parameter         tan_r       cos_r"},
        {"(' Error_TE =',E14.6,5X,'Error_TM =',E14.6)", {1e-15, -2.0},
         " Error_TE =  0.100000E-14     Error_TM = -0.200000E+01"},
        // A complex value takes two data edits.
        {"('(',G15.6E3,',',G15.6E3,')')", {cd(1.5, -4.2e-5)}, "(   1.50000     , -0.420000E-004)"},
        {"(2(1X,2(I2)))", {1, 2, 3, 4}, "  1 2  3 4"},
        {"( g12.4 , 2x , i3 )", {1.0, 5}, "   1.000        5"},
        {"('it''s',A)", {"x"sv}, "it'sx"},
        {"(A,'|',A4,'|',A4,'|')", {"ab  "sv, "abcdef"sv, "ab"sv}, "ab  |abcd|  ab|"},
        {"()", {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(format_record(c.list, c.values).text, c.expected) << c.list;
}

TEST(FormattedRecord, DollarLeavesTheRecordOpen) {
    // $ clears line_end, so the caller joins both texts on one line, while a list without it ends
    // its record.
    const Record first = format_record("('rt_link : rot',$)", {});
    const Record second = format_record("('rti_link: sup',$)", {});
    EXPECT_EQ(first.text + second.text, "rt_link : rotrti_link: sup");
    EXPECT_FALSE(first.line_end);
    EXPECT_FALSE(second.line_end);
    EXPECT_TRUE(format_record("('reflection')", {}).line_end);
}

TEST(FormattedRecord, ProgrammingErrorsThrow) {
    // Malformed lists and values that do not fit their edit throw std::invalid_argument; fewer
    // values than edits only stops output, but one value too many throws.
    const std::vector<std::pair<const char*, std::vector<OutValue>>> cases = {
        {"G12.4", {1.0}},            // no parentheses
        {"(G12.4", {1.0}},           // unclosed
        {"(G12.4))", {1.0}},         // trailing text
        {"(Q5)", {1.0}},             // unknown edit
        {"(G12)", {1.0}},            // missing decimals
        {"(E10.0)", {1.0}},          // no significant digit
        {"(I0)", {1}},               // empty field
        {"(X)", {}},                 // X without count
        {"('abc)", {}},              // unterminated literal
        {"(99999(I3))", {1}},        // count out of range
        {"(1000(1000(I3)))", {1}},   // too many edits
        {"(I3)", {1.0}},             // wrong kind
        {"(F8.2)", {5}},             // wrong kind
        {"(A)", {true}},             // logical has no edit
        {"(I3)", {1, 2}},            // more values than edits
    };
    for (const auto& [list, values] : cases)
        EXPECT_THROW(format_record(list, values), std::invalid_argument) << list;
}

TEST(FormattedRecord, BufferIsPaddedOrCut) {
    // The record is padded with blanks to the buffer length, or cut there even inside a literal.
    EXPECT_EQ(format_to_buffer("(I3,'ab')", {7}, 8), "  7ab   ");
    EXPECT_EQ(format_to_buffer("(I3,'ab')", {7}, 4), "  7a");
    EXPECT_EQ(format_to_buffer("(2X)", {}, 3), "   ");
}

// ---------------------------------------------------------------------------------------------

TEST(FreeFormat, WorkedRecords) {
    // Each record starts with a blank and holds at most 80 columns; a nonzero real takes fixed
    // form when it rounds into [0.1, 1e15), so 0.09999999999999999 shows as 0.100000000000000 and
    // 1e15 takes E form. A complex that does not fit moves whole to a new record, but one too long
    // even alone breaks after its comma; long text continues 79 characters a line, and text
    // follows a preceding field with no blank.
    const std::string t200(200, 'x');
    const std::string t70(70, 'y');
    struct Case {
        const char* name;
        std::vector<OutValue> values;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"empty", {}, {""}},
        {"text and integer", {"iter = ", 5}, {" iter =            5"}},
        {"message text", {" read error: iomin,iomax"sv}, {"  read error: iomin,iomax"}},
        {"four reals",
         {1.0, 123.456, 1e-3, -2.5e-20},
         {"   1.00000000000000        123.456000000000       1.000000000000000E-003",
          " -2.500000000000000E-020"}},
        {"real boundaries",
         {0.0, 0.09999999999999999, 1e15},
         {"   0.00000000000000       0.100000000000000       1.000000000000000E+015"}},
        {"two complex in fixed form", {cd(1.5, 0.0), cd(-0.25, 123.456)},
         {" (1.50000000000000,0.00000000000000) (-0.250000000000000,123.456000000000)"}},
        {"imaginary part continues", {cd(1e-3, 1e-3), cd(1e-3, -2.5e-20)},
         {" (1.000000000000000E-003,1.000000000000000E-003) (1.000000000000000E-003,",
          " -2.500000000000000E-020)"}},
        {"complex begins a new record", {std::string_view(t70), cd(1e-3, 1.0)},
         {" " + t70, " (1.000000000000000E-003,1.00000000000000)"}},
        {"long text continues", {std::string_view(t200)},
         {" " + t200.substr(0, 79), " " + t200.substr(0, 79), " " + t200.substr(0, 42)}},
        {"text begins a new record", {1.0, 2.0, 3.0, "abcdefghi"sv},
         {"   1.00000000000000        2.00000000000000        3.00000000000000     ",
          " abcdefghi"}},
        {"text after a field", {5, "abc"sv, "def "sv}, {"           5abcdef "}},
        {"logicals", {true, false, -7}, {" T F          -7"}},
    };
    for (const Case& c : cases) EXPECT_EQ(free_format(c.values), c.expected) << c.name;
}

}  // namespace
}  // namespace vexint
