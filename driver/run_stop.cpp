/*
 * Implements the run-ending calls declared in run_stop.hpp: each writes its message to the console
 * and then throws RunStop with the status, which main turns into the exit status. fatal_io builds
 * its one line from the condition's number and text, the unit and the file name, and uses the
 * condition's number as the status.
 */
#include "driver/run_stop.hpp"

#include <charconv>
#include <string>
#include <utility>

#include "driver/console.hpp"

namespace vexint {

namespace {

// Gives the text for the fatal report; `none`, and any value outside the enumeration, falls
// through to "no error".
std::string_view condition_text(IoCondition condition) {
    switch (condition) {
        case IoCondition::end_of_file: return "end-of-file during read";
        case IoCondition::file_not_found: return "file not found";
        case IoCondition::open_failure: return "open failure";
        case IoCondition::write_error: return "error during write";
        case IoCondition::read_error: return "error during read";
        case IoCondition::syntax_error: return "list-directed I/O syntax error";
        case IoCondition::conversion_error: return "input conversion error";
        case IoCondition::none: break;
    }
    return "no error";
}

// A 32-bit int needs at most 11 characters with its sign, so 16 leaves room and the error code
// goes unchecked.
void append_int(std::string& s, int value) {
    char digits[16];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    s.append(digits, end);
}

}  // namespace

void stop_run(std::string_view message, int status) {
    console_report(message);
    throw RunStop{status};
}

void stop_run_quoting(std::string_view message, int status) {
    // The leading blank that a free-format record gives the text.
    std::string line(1, ' ');
    line += message;
    console_write(Record{std::move(line)});
    throw RunStop{status};
}

void stop_run(const Record& message, int status) {
    console_report(message);
    throw RunStop{status};
}

void fatal_io(IoCondition condition, int unit, std::string_view file) {
    // A plain line rather than a free-format record: a long file name must not split it.
    std::string line = "fatal I/O error ";
    append_int(line, static_cast<int>(condition));
    line += ": ";
    line += condition_text(condition);
    line += ", unit ";
    append_int(line, unit);
    line += ", file ";
    line += file;
    console_report(Record{std::move(line)});
    // For example, end_of_file ends the run with status 24, the same number the line shows.
    throw RunStop{static_cast<int>(condition)};
}

}  // namespace vexint
