// Fuzz target: the output renderer. Three kinds of case, picked by the first byte (its top bit
// also turns on flush-to-zero and denormals-are-zero, as the program runs):
//   0  one of the system's edit lists with fuzzed values: the record keeps the list's fixed
//      length whatever the values, and a write into a buffer gives exactly the buffer's length;
//   1  one of the numeric edits those lists use, alone, over a sequence of fuzzed values: each
//      field equals a reference rendering built on printf's correctly rounded conversions;
//   2  a free-format write of fuzzed values: records of at most 80 characters, each opened by
//      a blank, and numbers, logicals and complex values that read back through the reader.
// Reals come raw (NaN, infinities, denormals), from a table of edge values, or as decimals
// m 10^k and their neighbours, which lie next to the rounding boundaries of the fields.
#include <xmmintrin.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <sys/mman.h>
#include <type_traits>
#include <unistd.h>
#include <variant>
#include <vector>

#include "driver/format.hpp"
#include "driver/fp_mode.hpp"
#include "driver/record_io.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace vexint::fuzz {
namespace {

// Pairs a format list with the kinds of the values it consumes, in order; an empty kinds string
// means the list takes no values. system_list_case draws one fuzzed value per letter.
struct SystemList {
    const char* list;
    const char* kinds;  // one letter per value: r real, i integer, t text, z complex
};

// The result-line writers, the summary headers, the console lines, the settings lines, the
// matrix and project files, the run-index digits and the trace labels.
constexpr SystemList system_lists[] = {
    {"(G12.4,2X,2(I3,2X),2X,8(G16.8,1X))", "riirrrrrrrr"},
    {"(G12.4,2X,2(I3,2X),3X,4(G16.8,1X))", "riirrrr"},
    {"(G12.4,2X,2(I3,2X),3X,2(G16.8,1X))", "riirr"},
    {"(G12.4,2X,2(I3,2X),3X,G16.8)", "riir"},
    {"(G12.4,2X,2(I3,2X),8(G12.4,1X))", "riirrrrrrrr"},
    {"(G12.4,2X,2(I3,2X),3X,4(G12.4,1X))", "riirrrr"},
    {"(G12.4,2X,2(I3,2X),3X,2(G12.4,1X))", "riirr"},
    {"(G12.4,2X,2(I3,2X),3X,G12.4)", "riir"},
    {"(G12.4,2X,2(I3,2X),8(F16.8,1X))", "riirrrrrrrr"},
    {"(G12.4,2X,2(I3,2X),4(F16.8,1X))", "riirrrr"},
    {"(G12.4,2X,2(I3,2X),2(F16.8,1X))", "riirr"},
    {"(G12.4,2X,2(I3,2X),F16.8)", "riir"},
    {"(G12.4,2X,I3,2X,I3,8(F12.4,1X))", "riirrrrrrrr"},
    {"(G12.4,2X,2(I3,2X),4(F12.4,1X))", "riirrrr"},
    {"(G12.4,2X,2(I3,2X),2(F12.4,1X))", "riirr"},
    {"(G12.4,2X,2(I3,2X),F12.4)", "riir"},
    {"(G12.4,2X,2(I3,2X),8(ES16.8,1X))", "riirrrrrrrr"},
    {"(G12.4,2X,2(I3,2X),4(ES16.8,1X))", "riirrrr"},
    {"(G12.4,2X,2(I3,2X),2(ES16.8,1X))", "riirr"},
    {"(G12.4,2X,2(I3,2X),ES16.8)", "riir"},
    {"(G12.4,2X,2(I3,2X),8(ES12.4,1X))", "riirrrrrrrr"},
    {"(G12.4,2X,2(I3,2X),4(ES12.4,1X))", "riirrrr"},
    {"(G12.4,2X,2(I3,2X),2(ES12.4,1X))", "riirr"},
    {"(G12.4,2X,2(I3,2X),ES12.4)", "riir"},
    {"(G12.4,2X,I3,4X,8(G16.8,1X))", "rirrrrrrrr"},
    {"(G12.4,2X,I3,2X,4(G16.8,1X))", "rirrrr"},
    {"(G12.4,2X,I3,2X,2(G16.8,1X))", "rirr"},
    {"(G12.4,2X,I3,2X,G16.8)", "rir"},
    {"(G12.4,2X,I3,4X,8(G12.4,1X))", "rirrrrrrrr"},
    {"(G12.4,2X,I3,4X,4(G12.4,1X))", "rirrrr"},
    {"(G12.4,2X,I3,4X,2(G12.4,1X))", "rirr"},
    {"(G12.4,2X,I3,4X,G12.4)", "rir"},
    {"(G12.4,2X,I3,2X,8(F16.8,1X))", "rirrrrrrrr"},
    {"(G12.4,2X,I3,2X,4(F16.8,1X))", "rirrrr"},
    {"(G12.4,2X,I3,2X,2(F16.8,1X))", "rirr"},
    {"(G12.4,2X,I3,2X,F16.8)", "rir"},
    {"(G12.4,2X,I3,8(F12.4,1X))", "rirrrrrrrr"},
    {"(G12.4,2X,I3,2X,4(F12.4,1X))", "rirrrr"},
    {"(G12.4,2X,I3,2X,2(F12.4,1X))", "rirr"},
    {"(G12.4,2X,I3,2X,F12.4)", "rir"},
    {"(G12.4,2X,I3,2X,8(ES16.8,1X))", "rirrrrrrrr"},
    {"(G12.4,2X,I3,2X,4(ES16.8,1X))", "rirrrr"},
    {"(G12.4,2X,I3,2X,2(ES16.8,1X))", "rirr"},
    {"(G12.4,2X,I3,2X,ES16.8)", "rir"},
    {"(G12.4,2X,I3,2X,8(ES12.4,1X))", "rirrrrrrrr"},
    {"(G12.4,2X,I3,2X,4(ES12.4,1X))", "rirrrr"},
    {"(G12.4,2X,I3,2X,2(ES12.4,1X))", "rirr"},
    {"(G12.4,2X,I3,2X,ES12.4)", "rir"},
    {"(G12.4,4X,4(G16.8,1X))", "rrrrr"},
    {"(G12.4,2X,2(G23.16,2X))", "rrr"},
    {"(G12.4,2X,G15.8)", "rr"},
    {"(G12.4,6X,4(G12.4,1X))", "rrrrr"},
    {"(G12.4,2X,2(G11.4,2X))", "rrr"},
    {"(G12.4,2X,G11.4)", "rr"},
    {"(G12.4,2X,4(F16.8,1X))", "rrrrr"},
    {"(G12.4,2X,2(F15.8,2X))", "rrr"},
    {"(G12.4,2X,F15.8)", "rr"},
    {"(G12.4,2X,4(F12.4,1X))", "rrrrr"},
    {"(G12.4,2X,2(F11.4,2X))", "rrr"},
    {"(G12.4,2X,F11.4)", "rr"},
    {"(G12.4,2X,4(ES16.8,1X))", "rrrrr"},
    {"(G12.4,2X,2(ES15.8,2X))", "rrr"},
    {"(G12.4,2X,ES15.8)", "rr"},
    {"(G12.4,2X,4(ES12.4,1X))", "rrrrr"},
    {"(G12.4,2X,2(ES11.4,2X))", "rrr"},
    {"(G12.4,2X,ES11.4)", "rr"},
    {"('parameter    order',8X,'REE',13X,'REM',13X,'RME',13X,'RMM')", ""},
    {"('parameter    order',4X,'REE',9X,'REM',9X,'RME',9X,'RMM')", ""},
    {"('parameter    order',6X,'RE',14X,'RM')", ""},
    {"('parameter   order',6X,'RE',10X,'RM')", ""},
    {"('parameter',9X,'tan_r',11X,'cos_r')", ""},
    {"('parameter',9X,'tan_r',7X,'cos_r')", ""},
    {"('parameter     order',10X,'r_EE',12X,'i_EE',12X,'r_EM',12X,'i_EM',12X,'r_ME',12X,'i_ME',12X,'r_MM',12X,'i_MM')", ""},
    {"('parameter     order',6X,'r_EE',8X,'i_EE',8X,'r_EM',8X,'i_EM',8X,'r_ME',8X,'i_ME',8X,'r_MM',8X,'i_MM')", ""},
    {"('parameter    order',8X,'TEE',13X,'TEM',13X,'TME',13X,'TMM')", ""},
    {"('parameter    order',4X,'TEE',9X,'TEM',9X,'TME',9X,'TMM')", ""},
    {"('parameter    order',6X,'TE',14X,'TM')", ""},
    {"('parameter   order',6X,'TE',10X,'TM')", ""},
    {"('parameter',9X,'tan_t',11X,'cos_t')", ""},
    {"('parameter',9X,'tan_t',7X,'cos_t')", ""},
    {"('parameter    order',8X,'REE',13X,'REM',13X,'RME',13X,'RMM',13X,'TEE',13X,'TEM',13X,'TME',13X,'TMM')", ""},
    {"('parameter    order',4X,'REE',9X,'REM',9X,'RME',9X,'RMM',9X,'TEE',9X,'TEM',9X,'TME',9X,'TMM')", ""},
    {"('parameter    order',6X,'RE',14X,'RM',14X,'TE',14X,'TM')", ""},
    {"('parameter   order',6X,'RE',10X,'RM',10X,'TE',10X,'TM')", ""},
    {"('parameter',9X,'tan_r',11X,'cos_r',11X,'tan_t',11X,'cos_t')", ""},
    {"('parameter',9X,'tan_r',7X,'cos_r',7X,'tan_t',7X,'cos_t')", ""},
    {"(' Diffraction Order = ',I4)", "i"},
    {"(' R_TEE = ',ES11.4,2X,' R_TEM = ',ES11.4,2X,' R_TME = ',ES11.4,2X,' R_TMM = ',ES11.4)", "rrrr"},
    {"(' T_TEE = ',ES11.4,2X,' T_TEM = ',ES11.4,2X,' T_TME = ',ES11.4,2X,' T_TMM = ',ES11.4)", "rrrr"},
    {"(' R_TEE = ',ES11.4,2X,ES11.4,2X,' R_TEM = ',ES11.4,2X,ES11.4)", "rrrr"},
    {"(' R_TME = ',ES11.4,2X,ES11.4,2X,' R_TMM = ',ES11.4,2X,ES11.4)", "rrrr"},
    {"(' R_TEges = ',ES11.4,8X,' R_TMges = ',ES11.4)", "rr"},
    {"(' Reflection:   Tan Psi = ',ES12.4,' Cos Delta = ',ES12.4)", "rr"},
    {"(' Transmission: Tan Psi = ',ES12.4,' Cos Delta = ',ES12.4)", "rr"},
    {"(' Error_TE =',E14.6,5X,'Error_TM =',E14.6)", "rr"},
    {"(' Incidence Angle =',F8.2)", "r"},
    {"(' Azimuth Angle =',F8.2)", "r"},
    {"(' Wavelength =',F8.2,' nm')", "r"},
    {"(' Truncation: ',I5,'   thru',I5)", "ii"},
    {"(' Stack File: ',A260)", "t"},
    {"(' opening error:  ',A240)", "t"},
    {"(I5)", "i"},
    {"(F12.6)", "r"},
    {"('(',G15.6E3,',',G15.6E3,')  ')", "z"},
    {"('reflection')", ""},
    {"('transmission')", ""},
    {"(I4)", "i"},
    {"('rt_link : rot',$)", ""},
    {"('rti_link: g1 ',$)", ""},
    {"('rt_link : g1',$)", ""},
    {"('rt_link : j23',$)", ""},
    {"('rti_link: g45',$)", ""},
    {"('rt_link : g45',$)", ""},
    {"('rti_link: sup',$)", ""},
};

// The numeric edits of those lists, and the free-format real field (G24.15E3 with one digit
// before the point in its exponent form).
struct NumericEdit {
    // Format list handed to format_record. It is null only in the free-format entry, which
    // rendered routes through free_format instead.
    const char* list;
    char kind;  // I, F, E, S (ES), G, or R (the free-format real)
    int w, d, e;
};

// w is the field width and d the digit count. e is the exponent digit count; e = 0 selects the
// default exponent layout built in exponent(). numeric_edit_case picks one entry by a fuzz byte
// modulo the entry count.
constexpr NumericEdit numeric_edits[] = {
    {"(G12.4)", 'G', 12, 4, 0},   {"(G16.8)", 'G', 16, 8, 0},    {"(G23.16)", 'G', 23, 16, 0},
    {"(G15.8)", 'G', 15, 8, 0},   {"(G11.4)", 'G', 11, 4, 0},    {"(G15.6E3)", 'G', 15, 6, 3},
    {"(F16.8)", 'F', 16, 8, 0},   {"(F12.4)", 'F', 12, 4, 0},    {"(F15.8)", 'F', 15, 8, 0},
    {"(F11.4)", 'F', 11, 4, 0},   {"(F8.2)", 'F', 8, 2, 0},      {"(F12.6)", 'F', 12, 6, 0},
    {"(ES16.8)", 'S', 16, 8, 0},  {"(ES12.4)", 'S', 12, 4, 0},   {"(ES15.8)", 'S', 15, 8, 0},
    {"(ES11.4)", 'S', 11, 4, 0},  {"(E14.6)", 'E', 14, 6, 0},    {"(I3)", 'I', 3, 0, 0},
    {"(I4)", 'I', 4, 0, 0},       {"(I5)", 'I', 5, 0, 0},        {nullptr, 'R', 24, 15, 3},
};

// fuzz_real indexes this table with one byte modulo its length. The entries mix signed zeros,
// NaNs, infinities, the extremes, denormals and values close to the rounding boundaries of the
// fields.
constexpr double special_reals[] = {
    0.0, -0.0, std::numeric_limits<double>::quiet_NaN(), -std::numeric_limits<double>::quiet_NaN(),
    HUGE_VAL, -HUGE_VAL, DBL_MAX, -DBL_MAX, DBL_MIN, -DBL_MIN, 4.9406564584124654e-324,
    -4.9406564584124654e-324, 2.2250738585072009e-308, 1.0e-100, 9.99995e-100, 1.0e-99, 9.9995e99,
    1.0e99, 1.0e100, 0.1, 0.099996, 0.09999949999999999, 0.05, 1.0, 999.96, 9999.5, 123.456,
    12345.678, 1.0e-120, 1.0e-300, 1.0e300, 1.0e15, 999999999999999.9, 1.0e16, 0.5, -0.00004,
    12345678.9, -234567.8, -2.5e-9, -4.2e-5, 1.0e-15, 1.0000000168623835e-16, 0.55, 1.0e-320,
};

// Values sit at each digit-count boundary, so I3, I4 and I5 each meet values that fit and values
// that overflow. For example, 1000 in I3 must render as "***".
constexpr int special_ints[] = {0,   1,    -1,    9,    10,     -9,    -10,     99,      100,   -99, -100,
                                999, 1000, -999,  9999, 10000,  99999, 100000,  -99999,  -9999,
                                INT_MAX, INT_MIN};

// The selector's low two bits pick the source. 0 takes the table, 1 takes raw bits (NaN,
// infinities and denormals included), 2 takes a decimal m 10^k, and 3 takes that decimal's
// neighbour. For case 3, bit 2 of the selector chooses the direction.
double fuzz_real(FuzzBytes& in) {
    const std::uint8_t sel = in.byte();
    switch (sel % 4) {
        case 0: return special_reals[in.byte() % std::size(special_reals)];
        case 1: return in.raw<double>();
        default: {
            const auto m = in.raw<std::int32_t>();
            // k lies in -329..329, so strtod can overflow to an infinity or underflow into the
            // denormals or zero.
            const int k = in.raw<std::int16_t>() % 330;
            const double x = std::strtod((std::to_string(m) + "e" + std::to_string(k)).c_str(), nullptr);
            // Stepping one ulp off an exact decimal lands just on either side of a rounding
            // boundary. nextafter of 0 gives the smallest denormal.
            return sel % 4 == 2 ? x : std::nextafter(x, (sel & 4) != 0 ? HUGE_VAL : -HUGE_VAL);
        }
    }
}

// Tests the bits directly: exponent field all zero with a nonzero fraction.
bool is_denormal(double x) {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & 0x7ff0000000000000) == 0 && (bits & 0x000fffffffffffff) != 0;
}

// The low bit of one byte chooses between a raw 32-bit integer and a table entry indexed by the
// next byte.
int fuzz_int(FuzzBytes& in) {
    return (in.byte() & 1) != 0 ? in.raw<std::int32_t>() : special_ints[in.byte() % std::size(special_ints)];
}

// Text length is a 16-bit value modulo 600, so 0..599 bytes.
std::string_view fuzz_text(FuzzBytes& in) { return in.take(in.raw<std::uint16_t>() % 600); }

// ---------------------------------------------------------------------------------------------
// Reference renderings: the digits from printf, the layout from the rules of the edits.

std::string right_justified(const std::string& s, int w) {
    // A string wider than the field becomes w stars, as an overflowing edit does. For example,
    // "12345" in width 3 gives "***".
    const auto width = static_cast<std::size_t>(w);
    return s.size() > width ? std::string(width, '*') : std::string(width - s.size(), ' ') + s;
}

// signbit rather than x < 0, so -0.0 and -NaN get a minus sign too.
std::string sign_of(double x) { return std::signbit(x) ? "-" : ""; }

// |x| rounded to n significant digits: d1 d2 .. dn and p with |x| ~ d1.d2.. 10^p.
struct Decimal {
    // Holds n characters '0'-'9', the leading digit included. zero() is true only when all of them
    // are '0'.
    std::string digits;
    int p;
    bool zero() const { return digits.find_first_not_of('0') == std::string::npos; }
};

Decimal decimal(double x, int n) {
    std::vector<char> buf(64 + static_cast<std::size_t>(n));
    // %.*e with precision n-1 prints n significant digits, correctly rounded. fabs drops the sign,
    // which callers add back through sign_of.
    std::snprintf(buf.data(), buf.size(), "%.*e", n - 1, std::fabs(x));
    const char* e = std::strchr(buf.data(), 'e');
    // For example, decimal(123.456, 4) prints "1.235e+02". It takes '1', reads p = 2 after the
    // 'e', then appends "235", giving digits "1235".
    Decimal r{std::string(1, buf[0]), std::atoi(e + 1)};
    // With n = 1 there is no point or fraction ("1e+02"), so only the first character is used.
    if (n > 1) r.digits.append(buf.data() + 2, static_cast<std::size_t>(e - buf.data() - 2));
    return r;
}

// E, sign and two digits up to 99, sign and three digits from 100 (e = 0); E, sign and e digits.
std::optional<std::string> exponent(int p, int e) {
    // For x = 0, %e prints exponent 0, so p = 0 here.
    const std::string digits = std::to_string(std::abs(p));
    const char sign = p < 0 ? '-' : '+';
    if (e == 0) {
        if (digits.size() <= 2) return std::string("E") + sign + std::string(2 - digits.size(), '0') + digits;
        // A three-digit exponent drops the E to keep four characters: p = -123 gives "-123". At
        // four digits (p = 1000) nothing fits.
        if (digits.size() == 3) return sign + digits;
        return std::nullopt;
    }
    // With an explicit e, an exponent needing more than e digits has no form. For example, p =
    // 1000 under E3 gives nullopt, and the field becomes stars.
    if (digits.size() > static_cast<std::size_t>(e)) return std::nullopt;
    return std::string("E") + sign + std::string(static_cast<std::size_t>(e) - digits.size(), '0') + digits;
}

// An exponent that does not fit stars the whole field, whatever the significand.
std::string with_exponent(const std::string& significand, int p, int w, int e) {
    const std::optional<std::string> exp = exponent(p, e);
    return exp ? right_justified(significand + *exp, w) : std::string(static_cast<std::size_t>(w), '*');
}

// The buffer allows for the roughly 309 integer digits of DBL_MAX plus d decimals.
std::string reference_f(double x, int w, int d) {
    std::vector<char> buf(400 + static_cast<std::size_t>(d));
    // %#.0f keeps the point, as F(w).0 does.
    std::snprintf(buf.data(), buf.size(), "%#.*f", d, std::fabs(x));
    // The sign is added apart from the digits, so negatives that round to zero keep it. For
    // example, -0.00004 in F8.2 prints "0.00", then "-0.00", then "   -0.00".
    return right_justified(sign_of(x) + buf.data(), w);
}

std::string reference_e(double x, int w, int d, int e) {
    const Decimal n = decimal(x, d);
    // Form 0.d1..dd times 10^(p+1); zero takes exponent 0. For example, 123.456 in E14.6 gives
    // digits "123456" and p = 2, so "0.123456E+03" right-justified to 14.
    return with_exponent(sign_of(x) + "0." + n.digits, n.zero() ? 0 : n.p + 1, w, e);
}

std::string reference_es(double x, int w, int d, int e) {
    const Decimal n = decimal(x, d + 1);
    // d+1 digits with one before the point and exponent p. For example, 123.456 in ES11.4 gives
    // decimal(...,5) = "12346" and p = 2, so " 1.2346E+02".
    return with_exponent(sign_of(x) + n.digits[0] + "." + n.digits.substr(1), n.p, w, e);
}

// Fixed form F(w-k).(d-s) and k blanks when the d-digit rounding N is zero or 0.1 <= N < 10^d.
std::string reference_g(double x, int w, int d, int e, bool one_digit_before_point) {
    // Trailing blanks stand in for the exponent part: 4 for the default layout, e+2 otherwise. The
    // free-format real (e = 3) therefore gets 5.
    const int k = e == 0 ? 4 : e + 2;
    const Decimal n = decimal(x, d);
    // The choice uses the exponent after rounding to d digits. A value just under a power of ten
    // that rounds up to it is judged by the rounded power.
    if (n.zero() || (n.p >= -1 && n.p < d)) {
        // Decimals are d minus the digits before the point; zero takes d-1. For example, 123.456
        // in G12.4 gives digits "1235" and p = 2. That yields F8.1 = "   123.5" plus four blanks,
        // twelve characters in all.
        const std::string f = reference_f(x, w - k, d - (n.zero() ? 1 : n.p + 1));
        // A starred fixed part stars all w characters instead of leaving the trailing blanks.
        if (f.find('*') != std::string::npos) return std::string(static_cast<std::size_t>(w), '*');
        return f + std::string(static_cast<std::size_t>(k), ' ');
    }
    // For example, 12345.678 in G12.4 rounds to "1235" with p = 4, which is not below d = 4. It
    // takes E form: "  0.1235E+05".
    return one_digit_before_point ? reference_es(x, w, d, e) : reference_e(x, w, d, e);
}

std::string reference(const NumericEdit& edit, double x) {
    switch (edit.kind) {
        case 'F': return reference_f(x, edit.w, edit.d);
        case 'E': return reference_e(x, edit.w, edit.d, edit.e);
        case 'S': return reference_es(x, edit.w, edit.d, edit.e);
        case 'G': return reference_g(x, edit.w, edit.d, edit.e, false);
        // Reached only by 'R', the free-format real, whose exponent form keeps one digit before
        // the point. 'I' edits never come here, because numeric_edit_case handles them first.
        default: return reference_g(x, edit.w, edit.d, edit.e, true);
    }
}

// The free-format path must give exactly one record, which numeric_edit_case then compares as a
// field of width 24.
std::string rendered(const NumericEdit& edit, const OutValue& v) {
    if (edit.list != nullptr) return format_record(edit.list, {v}).text;
    const std::vector<std::string> records = free_format({v});
    check(records.size() == 1, "one free-format real took more than one record");
    return records[0];
}

// ---------------------------------------------------------------------------------------------

void system_list_case(FuzzBytes& in) {
    // Every value gets a neutral twin of the same kind: zero, complex zero or empty text. The
    // neutral record's length is what the fuzzed one is measured against.
    const SystemList& entry = system_lists[in.byte() % std::size(system_lists)];
    const std::string_view kinds = entry.kinds;
    std::vector<OutValue> values, neutral;
    for (const char k : kinds) {
        switch (k) {
            case 'i': values.emplace_back(fuzz_int(in)); neutral.emplace_back(0); break;
            case 'r': values.emplace_back(fuzz_real(in)); neutral.emplace_back(0.0); break;
            case 'z': {
                const double re = fuzz_real(in);
                values.emplace_back(std::complex<double>(re, fuzz_real(in)));
                neutral.emplace_back(std::complex<double>());
                break;
            }
            default: values.emplace_back(fuzz_text(in)); neutral.emplace_back(std::string_view()); break;
        }
    }
    // Rendering the same list twice, with fuzzed and with neutral values, checks that the record
    // length depends only on the list. Overflowing fields must star rather than widen.
    const Record record = format_record(entry.list, values);
    const Record expected = format_record(entry.list, neutral);
    check(record.text.size() == expected.text.size(),
          std::string(entry.list) + " gave a record of " + std::to_string(record.text.size()) + " characters, not " +
              std::to_string(expected.text.size()));
    // Expects the record to end its line unless the list contains ",$)", the trailing $ edit.
    check(record.line_end == (std::string_view(entry.list).find(",$)") == std::string_view::npos),
          std::string(entry.list) + ": wrong line end");
    std::string padded = record.text;
    // Buffer length 0..511 from the input. The record is cut to it or padded with blanks, and
    // format_to_buffer must return exactly that.
    padded.resize(in.raw<std::uint16_t>() % 512, ' ');
    check(format_to_buffer(entry.list, values, padded.size()) == padded,
          "a write into a buffer is not the record cut or padded to the buffer's length");
}

void numeric_edit_case(FuzzBytes& in, bool denormals_are_zero) {
    const NumericEdit& edit = numeric_edits[in.byte() % std::size(numeric_edits)];
    // At most 16 values per input, stopping early once the bytes run out.
    for (int k = 0; k < 16 && !in.empty(); ++k) {
        if (edit.kind == 'I') {
            const int v = fuzz_int(in);
            const std::string got = rendered(edit, v);
            // The integer reference is the plain decimal right-justified, starred when too wide.
            // For example, -100 in I3 gives "***".
            check(got == right_justified(std::to_string(v), edit.w),
                  std::string(edit.list) + " of " + std::to_string(v) + " gave [" + got + "]");
            continue;
        }
        const double x = fuzz_real(in);
        const std::string got = rendered(edit, x);
        check(got.size() == static_cast<std::size_t>(edit.w),
              "a field of width " + std::to_string(edit.w) + " came out as [" + got + "]");
        // Hexadecimal text of x, used only in the failure message so the exact value can be
        // reproduced.
        char bits[32];
        std::snprintf(bits, sizeof bits, "%a", x);
        // For NaN and infinities only the width and the absence of digits are checked, not the
        // exact text.
        if (!std::isfinite(x)) {
            check(got.find_first_of("0123456789") == std::string::npos, "a non-finite value gave digits: [" + got + "]");
            continue;
        }
        // Under denormals-are-zero a denormal may read as zero on the way; either rendering is
        // sound. Told by its bits, since fpclassify itself sees a zero then.
        if (denormals_are_zero && is_denormal(x)) continue;
        const std::string want = reference(edit, x);
        check(got == want, std::string(edit.list ? edit.list : "free-format") + " of " + bits + " gave [" + got +
                               "], expected [" + want + "]");
    }
}

// Numbers, logicals and complex values of a free-format write read back in one read; the 15
// (fixed form) or 16 (exponent form) significant digits bound the difference of a real.
void read_back(const std::vector<std::string>& records, const std::vector<OutValue>& values) {
    // Each record is followed by a newline, written into an anonymous memory file and rewound to
    // its start before the read.
    std::string bytes;
    for (const std::string& r : records) bytes += r + "\n";
    const int fd = ::memfd_create("free_format", MFD_CLOEXEC);
    check(fd >= 0, "memfd_create failed");
    Reader reader(15, "free_format", fd);
    check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && ::lseek(fd, 0, SEEK_SET) == 0,
          "cannot fill the memory file");
    // got starts as a copy, so each variant already holds the alternative the read must fill. The
    // pointers taken below point into its elements, so got must not be resized afterwards.
    std::vector<OutValue> got = values;
    std::vector<InVar> vars;
    for (OutValue& v : got) {
        std::visit(
            [&](auto& x) {
                if constexpr (!std::is_same_v<std::decay_t<decltype(x)>, std::string_view>) vars.push_back(&x);
            },
            v);
    }
    const ReadResult r = with_list([&](std::initializer_list<InVar> l) { return reader.read(l); }, vars.data(), vars.size());
    // On failure the message carries the reader's condition code and the full record text.
    check(r.ok(), "free-format records did not read back (condition " + std::to_string(static_cast<int>(r.condition)) +
                      "):\n" + bytes);
    auto close = [](double want, double have) {
        // Exact equality first, so a zero must read back as zero. Otherwise relative error within
        // about 5e-15 is allowed: for want = 1.0, anything in 1 ± 5e-15 passes.
        return have == want || std::fabs(have - want) <= 5.0000001e-15 * std::fabs(want);
    };
    for (std::size_t k = 0; k < values.size(); ++k) {
        const OutValue& v = values[k];
        const OutValue& g = got[k];
        // Integers and logicals are compared exactly through variant equality. The real and
        // complex branches replace that result with the tolerant comparison.
        bool same = g == v;
        if (const auto* x = std::get_if<double>(&v)) same = close(*x, std::get<double>(g));
        if (const auto* z = std::get_if<std::complex<double>>(&v)) {
            const auto y = std::get<std::complex<double>>(g);
            same = close(z->real(), y.real()) && close(z->imag(), y.imag());
        }
        check(same, "value " + std::to_string(k + 1) + " read back changed from the records:\n" + bytes);
    }
}

// Texts are not quoted in free-format output, and the 16-digit rendering of a value next to
// the largest double rounds beyond it: neither reads back.
bool reads_back(const OutValue& v) {
    // Rejects NaN, infinities and magnitudes at or beyond the bound.
    auto ok = [](double x) { return std::isfinite(x) && std::fabs(x) < 1.797693134862315e308; };
    if (const auto* x = std::get_if<double>(&v)) return ok(*x);
    if (const auto* z = std::get_if<std::complex<double>>(&v)) return ok(z->real()) && ok(z->imag());
    return !std::holds_alternative<std::string_view>(v);
}

void free_format_case(FuzzBytes& in, bool denormals_are_zero) {
    std::vector<OutValue> values;
    // Fills values until the input runs out or the list reaches max_list.
    while (!in.empty() && values.size() < max_list) {
        switch (in.byte() % 5) {
            case 0: values.emplace_back(fuzz_int(in)); break;
            case 1: values.emplace_back(fuzz_real(in)); break;
            case 2: {
                const double re = fuzz_real(in);
                values.emplace_back(std::complex<double>(re, fuzz_real(in)));
                break;
            }
            // A logical takes its value from the low bit of one byte.
            case 3: values.emplace_back((in.byte() & 1) != 0); break;
            default: values.emplace_back(fuzz_text(in)); break;
        }
    }
    const std::vector<std::string> records = free_format(values);
    check(!records.empty(), "a free-format write gave no record");
    for (const std::string& r : records) {
        check(r.size() <= 80, "a free-format record of " + std::to_string(r.size()) + " characters");
        // A write with values must give only non-empty records, each opening with a blank. A write
        // with none gives empty records.
        check(values.empty() == r.empty() && (r.empty() || r[0] == ' '), "a free-format record not opened by a blank: [" + r + "]");
    }
    // Read-back is skipped under denormals-are-zero, where a denormal may read as zero, and
    // whenever any value cannot read back.
    if (!denormals_are_zero && std::all_of(values.begin(), values.end(), reads_back)) read_back(records, values);
}

}  // namespace
}  // namespace vexint::fuzz

// libFuzzer entry point. Input shorter than the bytes a case asks for is handled by FuzzBytes. The
// return value is always 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vexint::fuzz;
    FuzzBytes in(data, size);
    const std::uint8_t mode = in.byte();
    // Both the mode and the flag come from one byte: bit 7 sets the flag, and the byte modulo 3
    // chooses the case.
    const bool denormals_are_zero = (mode & 0x80) != 0;
    // MXCSR is saved before set_flush_to_zero and restored after the case. That way the next input
    // starts in the same floating-point mode, whatever this one set.
    const unsigned saved = _mm_getcsr();
    if (denormals_are_zero) vexint::set_flush_to_zero();
    switch (mode % 3) {
        case 0: system_list_case(in); break;
        case 1: numeric_edit_case(in, denormals_are_zero); break;
        default: free_format_case(in, denormals_are_zero); break;
    }
    _mm_setcsr(saved);
    return 0;
}
