#include "driver/format.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <unordered_map>

namespace vexint {
namespace {

// Widths, decimals and repeat counts beyond these are rejected: the system's lists stay far
// below, and the bounds keep every rendering inside the fixed digit buffers below.
constexpr int max_number = 1024;
constexpr std::size_t max_edits = 1 << 16;

enum class EditKind { I, F, E, ES, G, A, X, Literal, Dollar };

struct Edit {
    EditKind kind;
    int w = 0;  // field width; 0 for a bare A; the count n of nX
    int d = 0;
    int e = 0;  // exponent digits; 0 for the default exponent form
    std::string text;
};

using EditList = std::vector<Edit>;

[[noreturn]] void bad_list(std::string_view list, const char* why) {
    throw std::invalid_argument("edit list " + std::string(list) + ": " + why);
}

// Parses an edit list into its flat sequence of edits, repeat groups expanded.
class EditParser {
public:
    explicit EditParser(std::string_view list) : list_(list) {}

    EditList parse() {
        EditList out;
        skip_blanks();
        if (!take('(')) bad_list(list_, "must begin with '('");
        parse_items(out);
        skip_blanks();
        if (pos_ != list_.size()) bad_list(list_, "text after the closing parenthesis");
        return out;
    }

private:
    std::string_view list_;
    std::size_t pos_ = 0;

    // Blanks are insignificant outside literals.
    void skip_blanks() {
        while (pos_ < list_.size() && list_[pos_] == ' ') ++pos_;
    }
    char peek() {
        skip_blanks();
        return pos_ < list_.size() ? static_cast<char>(std::toupper(static_cast<unsigned char>(list_[pos_]))) : '\0';
    }
    bool take(char c) {
        if (peek() != c) return false;
        ++pos_;
        return true;
    }
    bool digit_next() { return std::isdigit(static_cast<unsigned char>(peek())) != 0; }

    int number() {
        if (!digit_next()) bad_list(list_, "number expected");
        int v = 0;
        while (digit_next()) {
            v = v * 10 + (list_[pos_++] - '0');
            if (v > max_number) bad_list(list_, "number too large");
        }
        return v;
    }

    void push(EditList& out, const Edit& e, int times) {
        if (out.size() + static_cast<std::size_t>(times) > max_edits) bad_list(list_, "too many edits");
        out.insert(out.end(), static_cast<std::size_t>(times), e);
    }

    // Items up to and including the closing parenthesis of the current level.
    void parse_items(EditList& out) {
        if (take(')')) return;
        do parse_item(out);
        while (take(','));
        if (!take(')')) bad_list(list_, "',' or ')' expected");
    }

    void parse_item(EditList& out) {
        if (peek() == '\'') return push(out, Edit{EditKind::Literal, 0, 0, 0, literal()}, 1);
        if (take('$')) return push(out, Edit{EditKind::Dollar, 0, 0, 0, {}}, 1);
        const bool counted = digit_next();
        const int r = counted ? number() : 1;
        if (r < 1) bad_list(list_, "count must be positive");
        if (take('(')) {
            EditList group;
            parse_items(group);
            for (int k = 0; k < r; ++k) {
                if (out.size() + group.size() > max_edits) bad_list(list_, "too many edits");
                out.insert(out.end(), group.begin(), group.end());
            }
            return;
        }
        if (take('X')) {
            if (!counted) bad_list(list_, "X needs its count");
            return push(out, Edit{EditKind::X, r, 0, 0, {}}, 1);
        }
        push(out, data_edit(), r);
    }

    std::string literal() {
        ++pos_;  // opening apostrophe
        std::string text;
        for (;;) {
            if (pos_ >= list_.size()) bad_list(list_, "unterminated literal");
            const char c = list_[pos_++];
            if (c != '\'') {
                text += c;
            } else if (pos_ < list_.size() && list_[pos_] == '\'') {
                text += '\'';  // a doubled apostrophe stands for one
                ++pos_;
            } else {
                return text;
            }
        }
    }

    Edit data_edit() {
        Edit e{EditKind::A, 0, 0, 0, {}};
        switch (peek()) {
            case 'I': e.kind = EditKind::I; break;
            case 'F': e.kind = EditKind::F; break;
            case 'G': e.kind = EditKind::G; break;
            case 'A': e.kind = EditKind::A; break;
            case 'E': e.kind = EditKind::E; break;
            default: bad_list(list_, "unknown edit");
        }
        ++pos_;
        if (e.kind == EditKind::E && take('S')) e.kind = EditKind::ES;
        if (e.kind == EditKind::A) {
            if (digit_next() && (e.w = number()) < 1) bad_list(list_, "width must be positive");
            return e;
        }
        if ((e.w = number()) < 1) bad_list(list_, "width must be positive");
        if (e.kind == EditKind::I) return e;
        if (!take('.')) bad_list(list_, "'.d' expected");
        e.d = number();
        if (e.kind == EditKind::F) return e;
        if (e.d < 1) bad_list(list_, "at least one significant digit needed");
        if (take('E') && (e.e = number()) < 1) bad_list(list_, "exponent digits must be positive");
        return e;
    }
};

struct StringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// Every output line of a sweep goes through one of a few dozen constant lists: parse each once.
const EditList& parsed(std::string_view list) {
    thread_local std::unordered_map<std::string, EditList, StringHash, std::equal_to<>> cache;
    auto it = cache.find(list);
    if (it == cache.end()) it = cache.emplace(std::string(list), EditParser(list).parse()).first;
    return it->second;
}

// ---------------------------------------------------------------------------------------------
// Numeric fields. Digits come from std::to_chars, which rounds the exact binary value to the
// nearest decimal rendering, ties to even. A minus sign is written whenever the sign bit is set,
// so a negative value that rounds to zero and a negative zero both show as -0.

// Large enough for a fixed rendering of the largest double with max_number decimals.
using DigitBuffer = std::array<char, 400 + max_number>;

std::string field_or_stars(const std::string& s, int w) {
    const auto width = static_cast<std::size_t>(w);
    if (s.size() > width) return std::string(width, '*');
    return std::string(width - s.size(), ' ') + s;
}

// Infinity and NaN, in the longest form that fits.
std::string non_finite(double x, int w) {
    if (std::isnan(x)) return field_or_stars("NaN", w);
    const std::string sign = std::signbit(x) ? "-" : "";
    const std::string full = sign + "Infinity";
    return field_or_stars(static_cast<int>(full.size()) <= w ? full : sign + "Inf", w);
}

std::string fixed_text(double x, int d) {
    DigitBuffer buf;
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(x), std::chars_format::fixed, d);
    std::string s(std::signbit(x) ? "-" : "");
    s.append(buf.data(), res.ptr);
    if (d == 0) s += '.';
    return s;
}

std::string render_f(double x, int w, int d) {
    if (!std::isfinite(x)) return non_finite(x, w);
    return field_or_stars(fixed_text(x, d), w);
}

// |x| rounded to n significant digits: the digits, and the exponent p with |x| ~ d1.d2.. 10^p.
// Zero gives n zeros and p = 0. Zero is told by the digits themselves, so that the form chosen
// always matches the digits written (with denormals read as zero, to_chars gives zero digits).
struct Significand {
    std::string digits;
    int p;
    bool zero() const { return digits[0] == '0'; }
};

Significand significand(double x, int n) {
    DigitBuffer buf;
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), std::fabs(x), std::chars_format::scientific, n - 1);
    const char* e = std::find(buf.data(), res.ptr, 'e');
    Significand s{std::string(1, buf[0]), 0};
    if (n > 1) s.digits.append(std::string_view(buf.data() + 2, e));  // skip the point
    const char* exp_begin = e + 1;
    if (*exp_begin == '+') ++exp_begin;
    std::from_chars(exp_begin, res.ptr, s.p);
    return s;
}

// Exponent part of the E, ES and G forms. Default (e = 0): E, sign and two digits up to 99,
// sign and three digits without the letter up to 999. Given e: E, sign and exactly e digits.
// False when the exponent needs more digits than the form has.
bool append_exponent(std::string& s, int p, int e) {
    const int mag = std::abs(p);
    std::array<char, 8> buf;
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), mag);
    const int n_digits = static_cast<int>(res.ptr - buf.data());
    int width = e;
    if (e == 0) {
        if (mag > 999) return false;
        width = mag > 99 ? 3 : 2;
        if (mag <= 99) s += 'E';
    } else {
        if (n_digits > e) return false;
        s += 'E';
    }
    s += p < 0 ? '-' : '+';
    s.append(static_cast<std::size_t>(width - n_digits), '0');
    s.append(buf.data(), res.ptr);
    return true;
}

std::string exponent_field(std::string s, int p, int w, int e) {
    if (!append_exponent(s, p, e)) return std::string(static_cast<std::size_t>(w), '*');
    return field_or_stars(s, w);
}

// Ew.d: 0.d1..dd and the exponent of that form.
std::string render_e(double x, int w, int d, int e) {
    if (!std::isfinite(x)) return non_finite(x, w);
    const Significand sig = significand(x, d);
    std::string s(std::signbit(x) ? "-0." : "0.");
    s += sig.digits;
    return exponent_field(std::move(s), sig.zero() ? 0 : sig.p + 1, w, e);
}

// ESw.d: d0.d1..dd with d0 non-zero unless the value is zero.
std::string render_es(double x, int w, int d, int e) {
    if (!std::isfinite(x)) return non_finite(x, w);
    const Significand sig = significand(x, d + 1);
    std::string s(std::signbit(x) ? "-" : "");
    s += sig.digits[0];
    s += '.';
    s.append(sig.digits, 1);
    return exponent_field(std::move(s), sig.p, w, e);
}

// Gw.d and Gw.dEe. The fixed form F(w-n).(d-s) with n trailing blanks serves zero and the
// values whose d-digit rounding N lies in 0.1 <= N < 10^d; all others take the exponent form,
// as Ew.d, or for the free-format fields as ESw.d (one digit before the point, d after it).
std::string render_g(double x, int w, int d, int e, bool one_digit_before_point) {
    if (!std::isfinite(x)) return non_finite(x, w);
    const int n = e == 0 ? 4 : e + 2;
    const Significand sig = significand(x, d);  // N = d1.d2.. 10^p
    if (sig.zero() || (sig.p >= -1 && sig.p < d)) {
        if (w <= n) return std::string(static_cast<std::size_t>(w), '*');
        const int s = sig.zero() ? 1 : sig.p + 1;
        const std::string f = field_or_stars(fixed_text(x, d - s), w - n);
        if (f[0] == '*') return std::string(static_cast<std::size_t>(w), '*');
        return f + std::string(static_cast<std::size_t>(n), ' ');
    }
    return one_digit_before_point ? render_es(x, w, d, e) : render_e(x, w, d, e);
}

std::string render_i(int v, int w) {
    std::array<char, 16> buf;
    const auto res = std::to_chars(buf.data(), buf.data() + buf.size(), v);
    return field_or_stars(std::string(buf.data(), res.ptr), w);
}

std::string render_a(std::string_view text, int w) {
    if (w == 0) return std::string(text);
    const auto width = static_cast<std::size_t>(w);
    if (text.size() >= width) return std::string(text.substr(0, width));
    return std::string(width - text.size(), ' ') + std::string(text);
}

using Scalar = std::variant<int, double, bool, std::string_view>;

// Hands out the scalars of an output list in order; a complex value gives its real part, then
// its imaginary part, each taking one data edit.
class ValueCursor {
public:
    explicit ValueCursor(std::span<const OutValue> values) : values_(values) {}
    bool done() const { return i_ == values_.size(); }
    std::size_t position() const { return i_; }

    Scalar next() {
        const OutValue& v = values_[i_];
        if (const auto* z = std::get_if<std::complex<double>>(&v)) {
            const double part = imag_ ? z->imag() : z->real();
            imag_ = !imag_;
            if (!imag_) ++i_;
            return part;
        }
        ++i_;
        if (const auto* i = std::get_if<int>(&v)) return *i;
        if (const auto* x = std::get_if<double>(&v)) return *x;
        if (const auto* b = std::get_if<bool>(&v)) return *b;
        return std::get<std::string_view>(v);
    }

private:
    std::span<const OutValue> values_;
    std::size_t i_ = 0;
    bool imag_ = false;
};

template <class T>
T expect(const Scalar& v, std::string_view list, std::size_t index) {
    if (const auto* x = std::get_if<T>(&v)) return *x;
    throw std::invalid_argument("edit list " + std::string(list) + ": value " + std::to_string(index + 1) +
                                " is of the wrong kind for its edit");
}

std::string render_edit(const Edit& e, ValueCursor& values, std::string_view list) {
    const std::size_t index = values.position();
    const auto v = values.next();
    switch (e.kind) {
        case EditKind::I: return render_i(expect<int>(v, list, index), e.w);
        case EditKind::F: return render_f(expect<double>(v, list, index), e.w, e.d);
        case EditKind::E: return render_e(expect<double>(v, list, index), e.w, e.d, e.e);
        case EditKind::ES: return render_es(expect<double>(v, list, index), e.w, e.d, e.e);
        case EditKind::G: return render_g(expect<double>(v, list, index), e.w, e.d, e.e, false);
        default: return render_a(expect<std::string_view>(v, list, index), e.w);
    }
}

// ---------------------------------------------------------------------------------------------
// Free-format fields.

constexpr std::size_t record_length = 80;

// G23.15E3 / G24.15E3 with one digit before the point in the exponent form.
std::string free_real(double x, int w) { return render_g(x, w, 15, 3, true); }

std::string trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

class FreeRecords {
public:
    std::vector<std::string> records{std::string()};

    std::string& current() { return records.back(); }
    std::size_t room() const { return record_length - records.back().size(); }
    void new_record() { records.emplace_back(); }

    // A field that does not fit begins a new record, unless it already stands at the start of one.
    void field(const std::string& s) {
        if (s.size() > room() && !current().empty()) new_record();
        current() += s;
    }

    void text(std::string_view t) {
        if (!current().empty() && t.size() > room()) new_record();
        if (current().empty()) current() += ' ';
        for (;;) {
            const std::size_t n = std::min(t.size(), room());
            current().append(t.substr(0, n));
            t.remove_prefix(n);
            if (t.empty()) return;
            new_record();
            current() += ' ';
        }
    }

    // The real part with its opening goes where a field would; the imaginary part with the
    // closing parenthesis continues on a new record, after one blank, when it does not fit.
    void complex(std::complex<double> z) {
        field(" (" + trimmed(free_real(z.real(), 23)) + ",");
        const std::string imag = trimmed(free_real(z.imag(), 23)) + ")";
        if (imag.size() > room()) {
            new_record();
            current() += ' ';
        }
        current() += imag;
    }
};

}  // namespace

Record format_record(std::string_view edit_list, std::span<const OutValue> values) {
    Record rec;
    std::size_t pos = 0;  // current position; nX blanks are filled in only when something follows
    ValueCursor cursor(values);
    auto put = [&](const std::string& s) {
        rec.text.resize(pos, ' ');
        rec.text += s;
        pos = rec.text.size();
    };
    for (const Edit& e : parsed(edit_list)) {
        switch (e.kind) {
            case EditKind::X: pos += static_cast<std::size_t>(e.w); break;
            case EditKind::Literal: put(e.text); break;
            case EditKind::Dollar: rec.line_end = false; break;
            default:
                if (cursor.done()) return rec;
                put(render_edit(e, cursor, edit_list));
        }
    }
    if (!cursor.done()) throw std::invalid_argument("edit list " + std::string(edit_list) + ": more values than data edits");
    return rec;
}

Record format_record(std::string_view edit_list, std::initializer_list<OutValue> values) {
    return format_record(edit_list, std::span<const OutValue>(values.begin(), values.size()));
}

std::string format_to_buffer(std::string_view edit_list, std::span<const OutValue> values, std::size_t length) {
    std::string text = format_record(edit_list, values).text;
    text.resize(length, ' ');
    return text;
}

std::string format_to_buffer(std::string_view edit_list, std::initializer_list<OutValue> values, std::size_t length) {
    return format_to_buffer(edit_list, std::span<const OutValue>(values.begin(), values.size()), length);
}

std::vector<std::string> free_format(std::span<const OutValue> values) {
    FreeRecords out;
    for (const OutValue& v : values) {
        if (const auto* i = std::get_if<int>(&v)) out.field(render_i(*i, 12));
        else if (const auto* x = std::get_if<double>(&v)) out.field(free_real(*x, 24));
        else if (const auto* z = std::get_if<std::complex<double>>(&v)) out.complex(*z);
        else if (const auto* b = std::get_if<bool>(&v)) out.field(*b ? " T" : " F");
        else out.text(std::get<std::string_view>(v));
    }
    return out.records;
}

std::vector<std::string> free_format(std::initializer_list<OutValue> values) {
    return free_format(std::span<const OutValue>(values.begin(), values.size()));
}

}  // namespace vexint
