// The console unit: records to standard output, the closing pause on standard input.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "driver/format.hpp"

namespace vexint {

// A console that cannot take a record (a full disk, a file-size limit, a closed standard
// output) ends the run with this status and " write error console (standard output)" on
// standard error. Where the console is a regular file the part of the line written is taken
// back: the file ends with a whole line.
inline constexpr int status_console_write_failed = 97;

// One rendered record; an open record (`$`) gets no line end, so the next output continues
// on the same line.
void console_write(const Record& record);

// Formatted write under an edit list.
void console_write(std::string_view edit_list, std::initializer_list<OutValue> values);

// Free-format write; no values give one empty record.
void console_print(std::initializer_list<OutValue> values);

// The message of a run that ends: the record, or a free-format record of the text, on the
// console, or on standard error when the console cannot take it. The run keeps the status of
// its own failure.
void console_report(const Record& message);
void console_report(std::string_view message);

// Writes `text` as one line (no leading blank) and waits for an empty line or the end of
// standard input; every non-empty line shows the text again.
void console_pause(std::string_view text);

// The same, reading the answers from `in` (a test can script them).
void console_pause(std::string_view text, std::FILE* in);

}  // namespace vexint
