// Free-format input and whole-record reads, from an open file or from a character buffer.
#pragma once

#include <complex>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "driver/file_unit.hpp"
#include "driver/run_stop.hpp"

namespace vexint {

// One variable of an input list. A text variable is a std::string whose size is its declared
// length: a value is cut to that length or padded with blanks.
using InVar = std::variant<int*, double*, std::complex<double>*, bool*, std::string*>;

// A real written with a decimal comma ("0,3" for 0.3), which a free-format read would take as
// the value 0 followed by a separator.
inline constexpr int status_decimal_comma = 133;

struct ReadResult {
    IoCondition condition = IoCondition::none;

    bool ok() const { return condition == IoCondition::none; }
    bool end_of_file() const { return condition == IoCondition::end_of_file; }
};

class Reader : public FileUnit {
public:
    // Reads records from the open descriptor `fd`, which the reader then owns.
    Reader(int unit, std::string name, int fd);

    // Reads from `text`, which is the only record. Unit -1 and the name "internal buffer"
    // stand in the fatal report; `origin`, the file that the text was taken from, in the
    // decimal-comma message.
    explicit Reader(std::string_view text, std::string_view origin = "internal buffer");

    // Free-format read: starts at the next record and gives the variables their values in
    // order. A variable whose value is empty, or that a slash leaves out, keeps its value.
    // Without variables the read passes over one record. A read of one real whose value is
    // followed at once by a comma and a digit ("0,3", "-1,5e-3") ends the run with the
    // decimal-comma message (status_decimal_comma): taken as a separator, the comma would cut
    // the number. After a blank or with words behind it ("0.3, thickness") the comma
    // separates, as it does in every read of several values.
    [[nodiscard]] ReadResult read(std::initializer_list<InVar> vars);

    // The caller's error path: a malformed value ends the run with `message` and `status`;
    // the end of the file ends it with the fatal report (24).
    void read_or_stop(std::string_view message, int status, std::initializer_list<InVar> vars);

    // A read with no error path: any failure ends the run with the fatal report.
    void read_or_fatal(std::initializer_list<InVar> vars);

    // False on a malformed value, for callers that only raise a flag; the end of the file
    // still ends the run with the fatal report (24).
    [[nodiscard]] bool read_ok(std::initializer_list<InVar> vars);

    // Edit (A): the next record as text, cut to the size of `text` or padded with blanks.
    // A line end written as CR LF loses its CR.
    [[nodiscard]] ReadResult read_record(std::string& text);

    void read_record_or_fatal(std::string& text);

private:
    enum class Fetch { record, end, failure };
    enum class Separator { next, slash, missing };
    enum class Token { plain, quoted };

    Fetch next_record();
    static ReadResult fetch_error(Fetch f);
    void skip_blanks();
    Separator take_separator();
    ReadResult take_value(const InVar& var, std::string& token, Token& form);
    [[noreturn]] void fatal(IoCondition condition) const;

    [[noreturn]] void stop_decimal_comma(std::size_t value_start) const;

    std::string origin_;      // the file named in the decimal-comma message
    std::string pending_;     // bytes read from the file and not yet handed out as records
    std::size_t scan_ = 0;    // start of the next record in pending_ (past its end: none left)
    bool drained_ = false;    // the descriptor has reported its end
    std::string record_;      // the record being read
    std::size_t pos_ = 0;     // read position in record_
    bool single_ = false;     // pending_ is one record: a buffer, line feeds and all
};

// The whole of `text`, blanks around it aside, as one value of its kind: an integer, or a real
// in any form that a free-format read takes. False for anything else, a value beyond the
// kind's range included.
[[nodiscard]] bool read_whole(std::string_view text, int& value);
[[nodiscard]] bool read_whole(std::string_view text, double& value);

}  // namespace vexint
