/*
 * Exercises the free-format reader, first value by value, then record by record, then along its
 * failure paths. A `Reader` is built either over a string, which is its one record and reports
 * unit -1 and "internal buffer", or by `open_input` over a scratch file as unit 15. `read` fills
 * the given variables and returns a condition. The `_or_stop`, `_or_fatal` and `read_ok` forms end
 * the process on some conditions; `stopped` runs such a call and returns its exit status and
 * output. `read_whole` takes a whole text as one value.
 */
#include "driver/record_io.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>

#include "driver/files.hpp"
#include "tests/test_support.hpp"

namespace vexint {
namespace {

// Short names for the conditions that each expected result compares with `read(...).condition`.
constexpr IoCondition ok = IoCondition::none;
constexpr IoCondition eof = IoCondition::end_of_file;
constexpr IoCondition syntax = IoCondition::syntax_error;
constexpr IoCondition conversion = IoCondition::conversion_error;

// Value forms, each read from a one-record buffer into a single variable that starts at
// `start`; a failed read leaves it there.

template <class T>
struct ValueCase {
    const char* input;
    IoCondition condition;
    T value;  // expected when the read succeeds
};

// Each case gets a fresh reader and a variable reset to `start`, so no case sees another's
// leftovers; `start` should match no expected value, so that an untouched variable is told apart
// from a written one.
template <class T>
void expect_reads(std::initializer_list<ValueCase<T>> cases, T start) {
    for (const ValueCase<T>& c : cases) {
        SCOPED_TRACE(c.input);
        T v = start;
        Reader r(c.input);
        EXPECT_EQ(r.read({&v}).condition, c.condition);
        // On any condition but `ok`, `c.value` is ignored and the variable must still hold
        // `start`.
        EXPECT_EQ(v, c.condition == ok ? c.value : start);
    }
}

// The int range is checked at both ends; -2147483648 is written as -2147483647 - 1 to keep the
// expected value an int. Text after the value is a comment, and a buffer of blanks is end of file,
// not a syntax error.
TEST(FreeFormatValues, Integers) {
    expect_reads<int>({
        {"42", ok, 42},
        {"-7", ok, -7},
        {"+13", ok, 13},
        {"   8 iomin: lowest order", ok, 8},
        {"2147483647", ok, 2147483647},
        {"-2147483648", ok, -2147483647 - 1},
        {"2147483648", conversion, 0},
        {"-99999999999", conversion, 0},
        {"1.5", syntax, 0},
        {"+-5", syntax, 0},
        {"-", syntax, 0},
        {"abc", syntax, 0},
        {"'7'", syntax, 0},
        {"", eof, 0},
        {"  \t ", eof, 0},
    }, -99);
}

// D and d act as exponent letters like E; underflow to zero succeeds, while overflow is a
// conversion error, and "inf" is not a number form.
TEST(FreeFormatValues, Reals) {
    expect_reads<double>({
        {"1.5", ok, 1.5},
        {"-2.5E-3", ok, -2.5e-3},
        {"3D2", ok, 300.0},
        {"1.d-1", ok, 0.1},
        {"0.1", ok, 0.1},
        {".5", ok, 0.5},
        {"5.", ok, 5.0},
        {"+7", ok, 7.0},
        {"6.0e+1", ok, 60.0},
        {"0.30000000000000004", ok, 0.30000000000000004},
        {"2.2250738585072014e-308", ok, 2.2250738585072014e-308},
        {"1e-400", ok, 0.0},
        {"1e400", conversion, 0.0},
        {"-1D999999999999", conversion, 0.0},
        {"1e", syntax, 0.0},
        {"1e+", syntax, 0.0},
        {"e5", syntax, 0.0},
        {".", syntax, 0.0},
        {"1.5x", syntax, 0.0},
        {"1.5.2", syntax, 0.0},
        {"inf", syntax, 0.0},
        {"(1.0,2.0)", syntax, 0.0},
    }, -99.0);
    // -0.0 compares equal to 0.0, so the sign of an underflowed negative value is checked on its
    // own with signbit.
    double v = 1.0;
    Reader negative_underflow("-1e-400");
    ASSERT_TRUE(negative_underflow.read({&v}).ok());
    EXPECT_EQ(v, 0.0);
    EXPECT_TRUE(std::signbit(v));
}

// Any double, written with 17 significant digits and a D exponent, reads back bit for bit:
// the conversion is correctly rounded, not an accumulation of digits.
TEST(FreeFormatValues, RealsReadBackExactly) {
    // A fixed seed keeps the 20000 values the same on every run.
    std::mt19937_64 rng(12345);
    for (int k = 0; k < 20000; ++k) {
        double x;
        // Random bit patterns reach subnormals and every exponent; infinities and NaNs are drawn
        // again, since the reader takes no form for them.
        do {
            const std::uint64_t bits = rng();
            std::memcpy(&x, &bits, sizeof x);
        } while (!std::isfinite(x));
        char text[64];
        // Scientific form with precision 16 gives 17 significant digits, enough to name any double
        // uniquely.
        const auto [end, ec] = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific, 16);
        ASSERT_EQ(ec, std::errc());
        std::string s(text, end);
        // Odd and even k alternate E and D, so both exponent letters are tested.
        s[s.find('e')] = (k % 2 == 0) ? 'D' : 'E';
        double y = 0.0;
        Reader r(s);
        ASSERT_TRUE(r.read({&y}).ok()) << s;
        // memcmp compares bits, so a sign or last-bit difference fails where == might not.
        ASSERT_EQ(std::memcmp(&x, &y, sizeof x), 0) << s;
    }
}

// The first letter after an optional dot decides the value and the rest of the token is ignored;
// digits and quoted letters are errors. Running with start false and then true shows that a failed
// read writes nothing.
TEST(FreeFormatValues, Logicals) {
    for (const bool start : {false, true}) {
        expect_reads<bool>({
            {"T", ok, true},      {"t", ok, true},      {".TRUE.", ok, true},   {".t", ok, true},
            {"Tx", ok, true},     {"F", ok, false},     {".false.", ok, false}, {"f comment", ok, false},
            {"1", syntax, false}, {"0", syntax, false}, {".", syntax, false},   {"x", syntax, false},
            {"'T'", syntax, false},
        }, start);
    }
}

// A complex value is a parenthesised pair with blanks allowed around each part; a buffer that ends
// before the closing parenthesis is end of file.
TEST(FreeFormatValues, Complex) {
    expect_reads<std::complex<double>>({
        {"(1.5, 0.0)", ok, {1.5, 0.0}},
        {"(1,2)", ok, {1.0, 2.0}},
        {"( -1.0D0 , 2E1 ) n_sup", ok, {-1.0, 20.0}},
        {"(1.5,0.0)x", ok, {1.5, 0.0}},  // the rest of the record after the last value is free
        {"1.5", syntax, {}},
        {"(1.5)", syntax, {}},
        {"(1,2,3)", syntax, {}},
        {"(a,2)", syntax, {}},
        {"(1,1e999)", conversion, {}},
        {"(1.5, 0.0", eof, {}},
    }, {-9.0, -9.0});
}

// `length` is the size of the destination string before the read, and `value` is its expected
// contents afterward.
struct TextCase {
    const char* input;
    std::size_t length;
    const char* value;
};

// An unquoted text ends at a blank, comma or tab and keeps slashes inside it; quotes allow blanks,
// and a doubled quote stands for one. The result is cut or blank-padded to the destination's
// length, e.g. "1D_Stack_Sequence" into 10 gives "1D_Stack_S".
TEST(FreeFormatValues, TextsAreCutOrPadded) {
    const TextCase cases[] = {
        {"abc", 6, "abc   "},
        {"my file.txt", 12, "my          "},
        {"'my file.txt'", 12, "my file.txt "},
        {"\"my file.txt\" comment", 11, "my file.txt"},
        {"'it''s'", 5, "it's "},
        {"\"say \"\"hi\"\"\"", 10, "say \"hi\"  "},
        {"'say \"hi\"'", 8, "say \"hi\""},
        {"1D_Stack_Sequence", 10, "1D_Stack_S"},
        {"'open quote", 12, "open quote  "},
        {"''", 3, "   "},
        {"a,b", 3, "a  "},
        {"a/b", 3, "a/b"},
        {"tables/sio2.nk comment", 14, "tables/sio2.nk"},
        {"/abs/path", 3, "???"},  // a slash where the value begins ends the read
        {"a\tb", 3, "a  "},
        {"(x, y)", 4, "(x  "},
        {"in.txt\r", 8, "in.txt  "},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.input);
        // Filling with '?' shows exactly which characters the read wrote; the length is the field
        // width.
        std::string v(c.length, '?');
        Reader r(c.input);
        EXPECT_TRUE(r.read({&v}).ok());
        EXPECT_EQ(v, c.value);
    }
}

// Separators, empty values, repeats and slashes, read from a file into three integers that
// start at -1; the `-1`s of a result are the variables the read leaves alone.

struct RecordCase {
    const char* content;
    IoCondition condition;
    int a, b, c;
};

// Each `reader_over` writes `content` to in.txt in the scratch directory, opens it as unit 15 for
// shared reading and moves the reader out of the optional.
class FreeFormatRecords : public testing::Test {
protected:
    Reader reader_over(std::string_view content) {
        std::optional<Reader> r = open_input(15, dir_.put("in.txt", content), OpenMode::read_shared);
        EXPECT_TRUE(r.has_value());
        return std::move(*r);
    }
    ScratchDir dir_;
};

// Reading goes on across record ends until the variables are filled. "n*" with no value skips n
// variables, while "n*v" gives v to up to n of them, and a count past the last variable is allowed
// (5*4). A slash ends the read, and an empty value between commas leaves its variable alone. A
// zero count is a syntax error and an oversized count a conversion error; values stored before a
// failure stay.
TEST_F(FreeFormatRecords, SeparatorsRepeatsAndSlash) {
    const RecordCase cases[] = {
        {"1 2 3", ok, 1, 2, 3},
        {"1,2,3", ok, 1, 2, 3},
        {"1 , 2 ,3", ok, 1, 2, 3},
        {"1\t2\r\n3\r\n", ok, 1, 2, 3},
        {"\n   \n\t\r\n  1 2 3 the rest is a comment\n", ok, 1, 2, 3},
        {"1\n2\n\n3\n", ok, 1, 2, 3},
        {"2* 7", ok, -1, -1, 7},
        {"2*7", eof, 7, 7, -1},
        {"2*7 8", ok, 7, 7, 8},
        {"3*4", ok, 4, 4, 4},
        {"5*4", ok, 4, 4, 4},
        {"1 2*", ok, 1, -1, -1},
        {"2*,9", ok, -1, -1, 9},
        {"2*/ 9", ok, -1, -1, -1},
        {"1 / 5 6", ok, 1, -1, -1},
        {"1,2/", ok, 1, 2, -1},
        {"/", ok, -1, -1, -1},
        {"1,,3", ok, 1, -1, 3},
        {",2,3", ok, -1, 2, 3},
        {"1 , , 3", ok, 1, -1, 3},
        {"1\n,3\n", ok, 1, -1, 3},
        {",,,", ok, -1, -1, -1},
        {"1 2", eof, 1, 2, -1},
        {"", eof, -1, -1, -1},
        {"\n\n", eof, -1, -1, -1},
        {"1 x 3", syntax, 1, -1, -1},
        {"0*5", syntax, -1, -1, -1},
        {"99999999999*5", conversion, -1, -1, -1},
        {"1 2*x", syntax, 1, -1, -1},
    };
    for (const RecordCase& c : cases) {
        // PrintToString shows line feeds and CRs as escapes in the trace.
        SCOPED_TRACE(testing::PrintToString(std::string(c.content)));
        int a = -1, b = -1, d = -1;
        Reader r = reader_over(c.content);
        EXPECT_EQ(r.read({&a, &b, &d}).condition, c.condition);
        EXPECT_EQ(a, c.a);
        EXPECT_EQ(b, c.b);
        EXPECT_EQ(d, c.c);
    }
}

// After one value is taken from "1 2 3", the rest of that record is dropped, and the next read
// starts at "4 5".
TEST_F(FreeFormatRecords, EachReadStartsAtAFreshRecord) {
    Reader r = reader_over("1 2 3\n4 5\n\n6\n");
    int a = 0, b = 0;
    ASSERT_TRUE(r.read({&a}).ok());
    EXPECT_EQ(a, 1);
    ASSERT_TRUE(r.read({&a, &b}).ok());
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 5);
    ASSERT_TRUE(r.read({&a}).ok());  // passes over the blank record
    EXPECT_EQ(a, 6);
    EXPECT_TRUE(r.read({&a}).end_of_file());
}

// One repeat count feeds variables of different kinds (the int 5 and the real 5.0), and a complex
// value may run over a line break.
TEST_F(FreeFormatRecords, MixedKindsAndRepeatsAcrossKinds) {
    Reader r = reader_over("2*5 (1.5,\n  -2.0) 'a b' .f. tail\n");
    int i = 0;
    double x = 0.0;
    std::complex<double> z;
    std::string name(4, ' ');
    bool flag = true;
    ASSERT_TRUE(r.read({&i, &x, &z, &name, &flag}).ok());
    EXPECT_EQ(i, 5);
    EXPECT_EQ(x, 5.0);
    EXPECT_EQ(z, std::complex<double>(1.5, -2.0));
    EXPECT_EQ(name, "a b ");
    EXPECT_FALSE(flag);
}

// A quoted text directly followed by a digit is a syntax error; the failed read still uses up its
// record, so the next read starts on the second line.
TEST_F(FreeFormatRecords, ValueMustBeFollowedBySeparator) {
    int i = 0;
    std::string name(4, ' ');
    Reader r = reader_over("'ab'7\n'ab' 7\n");
    EXPECT_EQ(r.read({&name, &i}).condition, syntax);
    ASSERT_TRUE(r.read({&name, &i}).ok());
    EXPECT_EQ(i, 7);
}

// A read of no variables uses up exactly one record, a blank one included.
TEST_F(FreeFormatRecords, ReadWithoutVariablesPassesOverOneRecord) {
    Reader r = reader_over("skip me, 1 2\n\n7\n");
    int a = 0;
    ASSERT_TRUE(r.read({}).ok());
    ASSERT_TRUE(r.read({}).ok());
    ASSERT_TRUE(r.read({&a}).ok());
    EXPECT_EQ(a, 7);
    EXPECT_TRUE(r.read({}).end_of_file());
}

TEST_F(FreeFormatRecords, LastLineWithoutLineEnd) {
    Reader r = reader_over("1\n2");
    int a = 0;
    ASSERT_TRUE(r.read({&a}).ok());
    ASSERT_TRUE(r.read({&a}).ok());
    EXPECT_EQ(a, 2);
    EXPECT_TRUE(r.read({&a}).end_of_file());
}

// 200000 characters outrun any single chunk the reader takes in, so the record must be joined
// across chunks before the first value is cut to 5.
TEST_F(FreeFormatRecords, RecordsLongerThanTheReadChunk) {
    const std::string long_line(200000, 'x');
    Reader r = reader_over(long_line + " 3\n4\n");
    std::string text(5, ' ');
    int a = 0, b = 0;
    ASSERT_TRUE(r.read({&text, &a}).ok());
    EXPECT_EQ(text, "xxxxx");
    EXPECT_EQ(a, 3);
    ASSERT_TRUE(r.read({&b}).ok());
    EXPECT_EQ(b, 4);
}

// Edit (A): the whole record, its CR dropped, cut or padded.

TEST_F(FreeFormatRecords, WholeRecordAsText) {
    // `read_record` takes the whole record, drops the CR, and cuts or pads it to the string's
    // length; a blank record gives all blanks.
    Reader r = reader_over("  0.25 30.0 thickness\r\n\nabcdefgh\n");
    std::string line(12, '?');
    ASSERT_TRUE(r.read_record(line).ok());
    EXPECT_EQ(line, "  0.25 30.0 ");
    ASSERT_TRUE(r.read_record(line).ok());
    EXPECT_EQ(line, std::string(12, ' '));
    std::string wide(10, '?');
    ASSERT_TRUE(r.read_record(wide).ok());
    EXPECT_EQ(wide, "abcdefgh  ");
    EXPECT_TRUE(r.read_record(wide).end_of_file());
}

// The whole buffer is one record: a second read is end of file and leaves x alone, and a line feed
// inside is neither record end nor separator, so "1\n2" fails.
TEST(BufferReads, TheBufferIsTheOnlyRecord) {
    Reader r("1.5 2");
    double x = 0.0;
    ASSERT_TRUE(r.read({&x}).ok());
    EXPECT_EQ(x, 1.5);
    EXPECT_TRUE(r.read({&x}).end_of_file());
    EXPECT_EQ(x, 1.5);

    int a = 0, b = 0;
    Reader with_line_feed("1\n2");  // a line feed inside a buffer is no record end
    EXPECT_EQ(with_line_feed.read({&a, &b}).condition, syntax);
}

// The paths out of a failed read.

using ReadPaths = FreeFormatRecords;

// End of file does not take the caller's path: it stops with status 24 and names the unit and
// path, while a value stored before it (iomin) stays.
TEST_F(ReadPaths, EndOfFileIsFatalNotTheCallersError) {
    const std::string path = dir_.path("in.txt");
    Reader r = reader_over("-3\n");
    int iomin = 0, iomax = 0;
    const auto [status, out] = stopped([&] { r.read_or_stop(" read error: iomin,iomax", 11, {&iomin, &iomax}); });
    EXPECT_EQ(status, 24);
    EXPECT_EQ(out, "fatal I/O error 24: end-of-file during read, unit 15, file " + path + "\r\n");
    EXPECT_EQ(iomin, -3);
}

// A malformed value prints the caller's text, with one more leading blank and a CR LF, and stops
// with the caller's status 11.
TEST_F(ReadPaths, MalformedValueTakesTheCallersPath) {
    Reader r = reader_over("-3 x\n");
    int iomin = 0, iomax = 0;
    const auto [status, out] = stopped([&] { r.read_or_stop(" read error: iomin,iomax", 11, {&iomin, &iomax}); });
    EXPECT_EQ(status, 11);
    EXPECT_EQ(out, "  read error: iomin,iomax\r\n");
}

// Each condition has its own status: 24 for end of file, 59 for syntax, 64 for conversion.
TEST_F(ReadPaths, UnroutedFailuresCarryTheirCondition) {
    struct Case {
        const char* buffer;
        int status;
        const char* text;
    };
    const Case cases[] = {
        {"  ", 24, "end-of-file during read"},
        {"abc", 59, "list-directed I/O syntax error"},
        {"1e999", 64, "input conversion error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.buffer);
        Reader r(c.buffer);
        double thickness = 0.0;
        const auto [status, out] = stopped([&] { r.read_or_fatal({&thickness}); });
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(out, "fatal I/O error " + std::to_string(c.status) + ": " + c.text +
                           ", unit -1, file internal buffer\r\n");
    }
}

// `read_ok` turns a syntax error into false, but end of file still stops the process with 24.
TEST_F(ReadPaths, FlagOnlyReads) {
    Reader r = reader_over("x\n2\n");
    int a = 0;
    EXPECT_FALSE(r.read_ok({&a}));
    EXPECT_TRUE(r.read_ok({&a}));
    EXPECT_EQ(a, 2);
    EXPECT_EQ(stopped([&] { static_cast<void>(r.read_ok({&a})); }).first, 24);
}

// A comma right behind a real and before a digit is a decimal comma in a read of one real; the
// run ends naming the file and the text. Elsewhere the comma separates as before.
TEST_F(ReadPaths, DecimalCommaInOneReal) {
    // The shown text runs from the start of the value, a repeat prefix included, to the end of the
    // digits after the comma.
    const std::string path = dir_.path("in.txt");
    const std::pair<const char*, const char*> stopping[] = {
        {"0,3\n", "0,3"},           {"  -1,5e-3 thickness\n", "-1,5e-3"}, {"\n1,500\n", "1,500"},
        {"0.5,30\n", "0.5,30"},     {"2*1,5\n", "2*1,5"},               {"+7,0\r\n", "+7,0"},
    };
    for (const auto& [content, shown] : stopping) {
        SCOPED_TRACE(testing::PrintToString(std::string(content)));
        Reader r = reader_over(content);
        double x = -1.0;
        const auto [status, out] = stopped([&] { static_cast<void>(r.read({&x})); });
        EXPECT_EQ(status, status_decimal_comma);
        EXPECT_EQ(out, "  Error: decimal comma in a number (" + path + "): " + shown + "\r\n");
    }
    // A buffer names the file its text came from.
    Reader line(" 30,5 slant", "stack.txt");
    double angle = 0.0;
    const auto [status, out] = stopped([&] { static_cast<void>(line.read({&angle})); });
    EXPECT_EQ(status, status_decimal_comma);
    EXPECT_EQ(out, "  Error: decimal comma in a number (stack.txt): 30,5\r\n");

    struct Passing {
        const char* content;
        double value;
    };
    // A comma followed by a blank, a sign or a letter, or one placed after a blank, is a
    // separator; ",5" is an empty value, so x keeps -1.
    const Passing passing[] = {
        {"0.3, thickness", 0.3}, {"0.3,", 0.3}, {"0.3,x", 0.3}, {"0.3 ,5", 0.3}, {"0.3,-5", 0.3}, {",5", -1.0},
    };
    for (const Passing& c : passing) {
        SCOPED_TRACE(c.content);
        Reader r = reader_over(c.content);
        double x = -1.0;
        ASSERT_TRUE(r.read({&x}).ok());
        EXPECT_EQ(x, c.value);
    }
    // Reads of several values, and of other kinds, take the comma as a separator.
    Reader r = reader_over("0,3\n0,3\n");
    double a = 0.0, b = 0.0;
    int i = -1;
    ASSERT_TRUE(r.read({&a, &b}).ok());
    EXPECT_EQ(a, 0.0);
    EXPECT_EQ(b, 3.0);
    ASSERT_TRUE(r.read({&i}).ok());
    EXPECT_EQ(i, 0);
}

// A whole text as one value: the forms of a free-format read, blanks around, nothing else.
TEST(WholeText, OneValueOfItsKind) {
    const std::pair<const char*, double> reals[] = {
        {"0.5", 0.5}, {" +8D-1\t", 0.8}, {".5", 0.5}, {"5.", 5.0}, {"-2e3", -2000.0}, {"1e-400", 0.0},
    };
    for (const auto& [text, value] : reals) {
        double x = -1.0;
        EXPECT_TRUE(read_whole(text, x)) << text;
        EXPECT_EQ(x, value) << text;
    }
    const std::pair<const char*, int> integers[] = {{"3", 3}, {"+3", 3}, {" -7 ", -7}, {"-2147483648", -2147483647 - 1}};
    for (const auto& [text, value] : integers) {
        int i = -1;
        EXPECT_TRUE(read_whole(text, i)) << text;
        EXPECT_EQ(i, value) << text;
    }
    for (const char* text : {"", " ", "ten", "3O", "0.5x", "0.5 2", "0,5", "1e999", "/", "(1,0)", "inf", "2*3"}) {
        double x = -1.0;
        EXPECT_FALSE(read_whole(text, x)) << text;
        EXPECT_EQ(x, -1.0) << text;
    }
    // Real forms, overflow past int and a lone sign all fail for an int.
    for (const char* text : {"3.0", "1e2", "2147483648", "x", "3 4", "+", ""}) {
        int i = -1;
        EXPECT_FALSE(read_whole(text, i)) << text;
        EXPECT_EQ(i, -1) << text;
    }
}

// `read_record_or_fatal` stops with status 24 at end of file.
TEST_F(ReadPaths, WholeRecordAtEndOfFile) {
    Reader r = reader_over("only\n");
    std::string line(8, ' ');
    r.read_record_or_fatal(line);
    EXPECT_EQ(line, "only    ");
    EXPECT_EQ(stopped([&] { r.read_record_or_fatal(line); }).first, 24);
}

}  // namespace
}  // namespace vexint
