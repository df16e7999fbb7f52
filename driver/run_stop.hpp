// Ending a run: the message record, the exit status, and the record layer's fatal report.
// The run is ended by an exception rather than std::exit, so that library code stays
// testable; main catches RunStop and returns its status.
#pragma once

#include <string_view>

#include "driver/format.hpp"

namespace vexint {

struct RunStop {
    int status;
};

// Conditions of the record layer. The number of a condition is the exit status of its fatal
// report; `none` marks success.
enum class IoCondition : int {
    none = 0,
    end_of_file = 24,
    file_not_found = 29,
    open_failure = 36,  // 30 is taken by a stack-reading message
    write_error = 38,
    read_error = 39,
    syntax_error = 59,
    conversion_error = 64,
};

// Writes `message` as a free-format record (so it shows behind one leading blank) to the
// console, or to standard error when the console cannot take it; then throws RunStop{status}.
[[noreturn]] void stop_run(std::string_view message, int status);

// The same as one record however long: a free-format record would break a message that quotes
// a user's text beyond 80 characters.
[[noreturn]] void stop_run_quoting(std::string_view message, int status);

// The same for a message laid out by a formatted write.
[[noreturn]] void stop_run(const Record& message, int status);

// The fatal input/output report: one console line
// "fatal I/O error 24: end-of-file during read, unit 15, file in.txt", then RunStop with the
// condition's number as status.
[[noreturn]] void fatal_io(IoCondition condition, int unit, std::string_view file);

}  // namespace vexint
