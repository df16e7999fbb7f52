// Rendering of output records: formatted writes under an edit list, and free-format writes.
// Pure string work; writing the records to a file or the console is done in files/console.
#pragma once

#include <complex>
#include <cstddef>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vexint {

// One value of an output list. Text is taken as it stands, trailing blanks included.
using OutValue = std::variant<int, double, std::complex<double>, bool, std::string_view>;

// One output record, without its line end. `line_end` is false when the edit list ends
// with `$`: the record is then left open and the next output continues on the same line.
struct Record {
    std::string text;
    bool line_end = true;
};

// Formatted write: lays out one record by an edit list such as "(G12.4,2X,I3,1X)" or
// "('rt_link : rot',$)". Output stops at the first data edit for which no value remains.
// A complex value takes two data edits, real part first. The edit lists are constants of the
// program: one that does not parse, a value of the wrong kind for its edit, or more values
// than data edits throw std::invalid_argument.
Record format_record(std::string_view edit_list, std::span<const OutValue> values);
Record format_record(std::string_view edit_list, std::initializer_list<OutValue> values);

// Formatted write into a character buffer of `length` characters: the record, padded with
// blanks or cut to that length.
std::string format_to_buffer(std::string_view edit_list, std::span<const OutValue> values, std::size_t length);
std::string format_to_buffer(std::string_view edit_list, std::initializer_list<OutValue> values, std::size_t length);

// Free-format write: the values as one or more records of at most 80 characters.
// No values give one empty record.
std::vector<std::string> free_format(std::span<const OutValue> values);
std::vector<std::string> free_format(std::initializer_list<OutValue> values);

}  // namespace vexint
