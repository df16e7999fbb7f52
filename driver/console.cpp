#include "driver/console.hpp"

#include <string>
#include <unistd.h>

#include "driver/files.hpp"
#include "driver/line_end.hpp"
#include "driver/run_stop.hpp"

namespace vexint {

namespace {

// Bytes of the console's current line written so far: an open record leaves its line
// unfinished, and a failed write takes them back with its own.
std::size_t line_written = 0;

// Each call is one write, so that the console keeps the order of everything written to it.
// False when the console cannot take all of `bytes`; the line they cut is then taken back.
bool emit(std::string_view bytes) {
    const std::size_t written = write_all(STDOUT_FILENO, bytes);
    const std::string_view done = bytes.substr(0, written);
    const std::size_t open = unfinished_line(done);
    const std::size_t line = open == done.size() ? line_written + open : open;
    if (written == bytes.size()) {
        line_written = line;
        return true;
    }
    take_back(STDOUT_FILENO, line);
    line_written = 0;
    return false;
}

void report(std::string_view bytes) {
    if (!emit(bytes)) write_all(STDERR_FILENO, bytes);
}

void emit_or_stop(std::string_view bytes) {
    if (emit(bytes)) return;
    const std::string message = with_line_ends(free_format({" write error console (standard output)"}));
    write_all(STDERR_FILENO, message);
    throw RunStop{status_console_write_failed};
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

void console_write(const Record& record) { emit_or_stop(with_line_end(record)); }

void console_write(std::string_view edit_list, std::initializer_list<OutValue> values) {
    console_write(format_record(edit_list, values));
}

void console_print(std::initializer_list<OutValue> values) { emit_or_stop(with_line_ends(free_format(values))); }

void console_report(const Record& message) { report(with_line_end(message)); }

void console_report(std::string_view message) { report(with_line_ends(free_format({message}))); }

void console_pause(std::string_view text) { console_pause(text, stdin); }

void console_pause(std::string_view text, std::FILE* in) {
    const std::string line = std::string(text) + "\r\n";
    do emit_or_stop(line);
    while (answered(in));
}

}  // namespace vexint
