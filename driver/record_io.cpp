#include "driver/record_io.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <type_traits>
#include <unistd.h>

namespace vexint {

namespace {

constexpr std::size_t read_chunk = 65536;

// Free-format input takes CR as a blank, so records of files written on Windows read alike.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }
bool ends_value(char c) { return is_blank(c) || c == ',' || c == '/'; }
bool ends_text(char c) { return is_blank(c) || c == ','; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_quote(char c) { return c == '\'' || c == '"'; }

std::string_view trim_blanks(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

// A fixed-length text variable: cut to its length or padded with blanks.
void fit(std::string& var, std::string_view value) {
    const std::size_t n = std::min(var.size(), value.size());
    std::copy_n(value.begin(), n, var.begin());
    std::fill(var.begin() + static_cast<std::ptrdiff_t>(n), var.end(), ' ');
}

IoCondition parse(std::string_view t, int& out) {
    const std::size_t sign = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    if (sign == t.size() || !std::all_of(t.begin() + static_cast<std::ptrdiff_t>(sign), t.end(), is_digit))
        return IoCondition::syntax_error;
    const std::size_t from = t[0] == '+' ? 1 : 0;  // from_chars takes a minus sign but not a plus
    int value = 0;
    const auto [end, ec] = std::from_chars(t.data() + from, t.data() + t.size(), value);
    if (ec == std::errc::result_out_of_range) return IoCondition::conversion_error;
    out = value;
    return IoCondition::none;
}

IoCondition parse(std::string_view t, double& out) {
    // Checked against the form sign, digits, point, digits, exponent (E or D), then handed to
    // from_chars with the exponent letter as 'e', so that the conversion is correctly rounded.
    std::string clean;
    std::size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        negative = t[i] == '-';
        if (negative) clean += '-';
        ++i;
    }
    std::size_t digits = 0;
    for (; i < t.size() && is_digit(t[i]); ++i, ++digits) clean += t[i];
    if (i < t.size() && t[i] == '.')
        for (clean += t[i++]; i < t.size() && is_digit(t[i]); ++i, ++digits) clean += t[i];
    if (digits == 0) return IoCondition::syntax_error;
    if (i < t.size() && (t[i] == 'E' || t[i] == 'e' || t[i] == 'D' || t[i] == 'd')) {
        clean += 'e';
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) clean += t[i++];
        std::size_t exponent_digits = 0;
        for (; i < t.size() && is_digit(t[i]); ++i, ++exponent_digits) clean += t[i];
        if (exponent_digits == 0) return IoCondition::syntax_error;
    }
    if (i != t.size()) return IoCondition::syntax_error;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), value);
    if (ec == std::errc::result_out_of_range) {
        // from_chars reports underflow below the smallest denormal like overflow; only
        // overflow is a conversion error, underflow reads as a zero of the value's sign.
        if (std::isinf(std::strtod(clean.c_str(), nullptr))) return IoCondition::conversion_error;
        value = negative ? -0.0 : 0.0;
    } else if (ec != std::errc() || end != clean.data() + clean.size()) {
        return IoCondition::syntax_error;
    }
    out = value;
    return IoCondition::none;
}

IoCondition parse(std::string_view t, std::complex<double>& out) {
    if (t.size() < 2 || t.front() != '(' || t.back() != ')') return IoCondition::syntax_error;
    t = t.substr(1, t.size() - 2);
    const std::size_t comma = t.find(',');
    if (comma == std::string_view::npos) return IoCondition::syntax_error;
    double re = 0.0, im = 0.0;
    if (IoCondition c = parse(trim_blanks(t.substr(0, comma)), re); c != IoCondition::none) return c;
    if (IoCondition c = parse(trim_blanks(t.substr(comma + 1)), im); c != IoCondition::none) return c;
    out = {re, im};
    return IoCondition::none;
}

// Only the first letter after an optional period counts, so .TRUE., T and Tx all read as true.
IoCondition parse(std::string_view t, bool& out) {
    const std::size_t i = (!t.empty() && t[0] == '.') ? 1 : 0;
    if (i == t.size()) return IoCondition::syntax_error;
    switch (t[i]) {
        case 'T': case 't': out = true; return IoCondition::none;
        case 'F': case 'f': out = false; return IoCondition::none;
        default: return IoCondition::syntax_error;
    }
}

// A repeat count "r*" before a value: the value then fills r variables, no more than the
// `remaining` ones, and "r*" with no value after it stands for r empty values. Without a count
// the value fills one variable and `pos` stays; with one, `pos` moves past the star.
struct Repeat {
    IoCondition condition = IoCondition::none;
    std::size_t count = 1;
    bool empty = false;
};

Repeat repeat_count(std::string_view record, std::size_t& pos, std::size_t remaining) {
    std::size_t star = pos;
    while (star < record.size() && is_digit(record[star])) ++star;
    if (star == pos || star == record.size() || record[star] != '*') return {};
    int repeat = 0;
    if (IoCondition c = parse(record.substr(pos, star - pos), repeat); c != IoCondition::none) return {c};
    if (repeat == 0) return {IoCondition::syntax_error};
    pos = star + 1;
    return {IoCondition::none, std::min(static_cast<std::size_t>(repeat), remaining),
            pos == record.size() || ends_value(record[pos])};
}

}  // namespace

Reader::Reader(int unit, std::string name, int fd) : FileUnit(unit, std::move(name), fd), origin_(FileUnit::name()) {}

Reader::Reader(std::string_view text, std::string_view origin)
    : FileUnit(-1, "internal buffer", -1), origin_(origin), pending_(text), single_(true) {}

Reader::Fetch Reader::next_record() {
    record_.clear();
    pos_ = 0;
    if (single_) {
        if (scan_ != 0) return Fetch::end;
        record_ = pending_;
        scan_ = pending_.size() + 1;
        return Fetch::record;
    }
    std::size_t from = scan_;
    for (;;) {
        const std::size_t lf = pending_.find('\n', from);
        if (lf != std::string::npos) {
            record_.assign(pending_, scan_, lf - scan_);
            scan_ = lf + 1;
            return Fetch::record;
        }
        if (drained_) {
            if (scan_ == pending_.size()) return Fetch::end;
            record_.assign(pending_, scan_);  // a last line without its line end
            scan_ = pending_.size();
            return Fetch::record;
        }
        pending_.erase(0, scan_);
        scan_ = 0;
        from = pending_.size();
        // Read into storage that nothing clears first: a control file of a few hundred bytes
        // then costs its bytes, not a zero-filled chunk of 64 KiB, in every run of a sweep.
        char chunk[read_chunk];
        ssize_t got;
        do got = ::read(descriptor(), chunk, read_chunk);
        while (got < 0 && errno == EINTR);
        if (got < 0) return Fetch::failure;
        pending_.append(chunk, static_cast<std::size_t>(got));
        drained_ = got == 0;
    }
}

ReadResult Reader::fetch_error(Fetch f) {
    return {f == Fetch::end ? IoCondition::end_of_file : IoCondition::read_error};
}

void Reader::skip_blanks() {
    while (pos_ < record_.size() && is_blank(record_[pos_])) ++pos_;
}

// Blanks around a comma belong to the separator; the end of a record separates as well.
// A value that is not followed by a separator at all (a closing quote or parenthesis
// directly followed by other characters) is missing one.
Reader::Separator Reader::take_separator() {
    const std::size_t start = pos_;
    skip_blanks();
    if (pos_ == record_.size()) return Separator::next;
    if (record_[pos_] == ',') {
        ++pos_;
        return Separator::next;
    }
    if (record_[pos_] == '/') return Separator::slash;
    return pos_ > start ? Separator::next : Separator::missing;
}

ReadResult Reader::take_value(const InVar& var, std::string& token, Token& form) {
    token.clear();
    form = Token::plain;
    const char first = record_[pos_];
    if (std::holds_alternative<std::string*>(var) && is_quote(first)) {
        // A doubled quote stands for one; a quote left open ends with its record.
        form = Token::quoted;
        for (++pos_; pos_ < record_.size(); ++pos_) {
            if (record_[pos_] == first) {
                if (pos_ + 1 < record_.size() && record_[pos_ + 1] == first) ++pos_;
                else {
                    ++pos_;
                    break;
                }
            }
            token += record_[pos_];
        }
        return {};
    }
    if (std::holds_alternative<std::complex<double>*>(var) && first == '(') {
        // Like a blank, the end of a record may stand inside the parentheses.
        for (;;) {
            const std::size_t close = record_.find(')', pos_);
            if (close != std::string::npos) {
                token.append(record_, pos_, close + 1 - pos_);
                pos_ = close + 1;
                return {};
            }
            token.append(record_, pos_);
            token += ' ';
            if (Fetch f = next_record(); f != Fetch::record) return fetch_error(f);
        }
    }
    // Names written on this platform separate folders by slashes, so inside an unquoted text
    // a slash belongs to the value; only a slash where a value would begin ends the read.
    const bool text = std::holds_alternative<std::string*>(var);
    const std::size_t start = pos_;
    while (pos_ < record_.size() && !(text ? ends_text(record_[pos_]) : ends_value(record_[pos_]))) ++pos_;
    token.assign(record_, start, pos_ - start);
    return {};
}

ReadResult Reader::read(std::initializer_list<InVar> vars) {
    if (Fetch f = next_record(); f != Fetch::record) return fetch_error(f);
    const InVar* var = vars.begin();
    const bool one_real = vars.size() == 1 && std::holds_alternative<double*>(*var);
    std::string token;
    Token form = Token::plain;
    while (var != vars.end()) {
        skip_blanks();
        while (pos_ == record_.size()) {
            if (Fetch f = next_record(); f != Fetch::record) return fetch_error(f);
            skip_blanks();
        }
        if (record_[pos_] == '/') return {};
        if (record_[pos_] == ',') {  // an empty value
            ++pos_;
            ++var;
            continue;
        }
        const std::size_t value_start = pos_;
        const Repeat repeat = repeat_count(record_, pos_, static_cast<std::size_t>(vars.end() - var));
        if (repeat.condition != IoCondition::none) return {repeat.condition};
        if (repeat.empty) {
            var += repeat.count;
            if (var != vars.end() && take_separator() == Separator::slash) return {};
            continue;
        }
        if (ReadResult r = take_value(*var, token, form); !r.ok()) return r;
        for (const InVar* last = var + repeat.count; var != last; ++var) {
            const IoCondition c = std::visit(
                [&](auto* target) {
                    if constexpr (std::is_same_v<decltype(target), std::string*>) {
                        fit(*target, token);
                        return IoCondition::none;
                    } else {
                        return form == Token::quoted ? IoCondition::syntax_error : parse(token, *target);
                    }
                },
                *var);
            if (c != IoCondition::none) return {c};
        }
        if (var == vars.end()) {
            if (one_real && pos_ + 1 < record_.size() && record_[pos_] == ',' && is_digit(record_[pos_ + 1]))
                stop_decimal_comma(value_start);
            break;  // the rest of the record is free
        }
        switch (take_separator()) {
            case Separator::next: break;
            case Separator::slash: return {};
            case Separator::missing: return {IoCondition::syntax_error};
        }
    }
    return {};
}

ReadResult Reader::read_record(std::string& text) {
    if (Fetch f = next_record(); f != Fetch::record) return fetch_error(f);
    std::string_view line = record_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    fit(text, line);
    return {};
}

void Reader::fatal(IoCondition condition) const { fatal_io(condition, unit(), name()); }

void Reader::stop_decimal_comma(std::size_t value_start) const {
    std::size_t end = value_start;
    while (end < record_.size() && !is_blank(record_[end])) ++end;
    stop_run_quoting(" Error: decimal comma in a number (" + origin_ + "): " +
                         record_.substr(value_start, end - value_start),
                     status_decimal_comma);
}

bool Reader::read_ok(std::initializer_list<InVar> vars) {
    const ReadResult r = read(vars);
    if (r.end_of_file()) fatal(r.condition);
    return r.ok();
}

void Reader::read_or_stop(std::string_view message, int status, std::initializer_list<InVar> vars) {
    if (!read_ok(vars)) stop_run(message, status);
}

void Reader::read_or_fatal(std::initializer_list<InVar> vars) {
    if (const ReadResult r = read(vars); !r.ok()) fatal(r.condition);
}

void Reader::read_record_or_fatal(std::string& text) {
    if (const ReadResult r = read_record(text); !r.ok()) fatal(r.condition);
}

namespace {

template <class T>
bool read_whole_value(std::string_view text, T& value) {
    T v{};
    if (parse(trim_blanks(text), v) != IoCondition::none) return false;
    value = v;
    return true;
}

}  // namespace

bool read_whole(std::string_view text, int& value) { return read_whole_value(text, value); }
bool read_whole(std::string_view text, double& value) { return read_whole_value(text, value); }

}  // namespace vexint
