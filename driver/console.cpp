#include "driver/console.hpp"

#include <string>

#include "driver/line_end.hpp"

namespace vexint {

namespace {

// Flushed at once, so that the console keeps the order of everything written to it.
void emit(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

// Reads one line; true when it holds anything besides its line end (LF or CR LF).
bool answered(std::FILE* in) {
    std::size_t length = 0;
    bool cr_last = false;
    for (int c = std::getc(in); c != EOF && c != '\n'; c = std::getc(in)) {
        ++length;
        cr_last = c == '\r';
    }
    return length > (cr_last ? 1u : 0u);
}

}  // namespace

void console_write(const Record& record) { emit(with_line_end(record)); }

void console_write(std::string_view edit_list, std::initializer_list<OutValue> values) {
    console_write(format_record(edit_list, values));
}

void console_print(std::initializer_list<OutValue> values) { emit(with_line_ends(free_format(values))); }

void console_pause(std::string_view text) { console_pause(text, stdin); }

void console_pause(std::string_view text, std::FILE* in) {
    const std::string line = std::string(text) + "\r\n";
    do emit(line);
    while (answered(in));
}

}  // namespace vexint
