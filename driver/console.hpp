// The console unit: records to standard output, the closing pause on standard input.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string_view>

#include "driver/format.hpp"

namespace vexint {

// One rendered record; an open record (`$`) gets no line end, so the next output continues
// on the same line.
void console_write(const Record& record);

// Formatted write under an edit list.
void console_write(std::string_view edit_list, std::initializer_list<OutValue> values);

// Free-format write; no values give one empty record.
void console_print(std::initializer_list<OutValue> values);

// Writes `text` as one line (no leading blank) and waits for an empty line or the end of
// standard input; every non-empty line shows the text again.
void console_pause(std::string_view text);

// The same, reading the answers from `in` (a test can script them).
void console_pause(std::string_view text, std::FILE* in);

}  // namespace vexint
