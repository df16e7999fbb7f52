// Output records end with a carriage return and a line feed, on the console as in files.
#pragma once

#include <string>
#include <vector>

#include "driver/format.hpp"

namespace vexint {

// The bytes of one formatted record; an open record (`$`) gets no line end.
inline std::string with_line_end(const Record& record) {
    return record.line_end ? record.text + "\r\n" : record.text;
}

// The bytes of the records of one free-format write, written together.
inline std::string with_line_ends(const std::vector<std::string>& records) {
    std::string bytes;
    for (const std::string& r : records) bytes += r + "\r\n";
    return bytes;
}

}  // namespace vexint
