// Fuzz target: free-format reads and whole-record reads, over a character buffer, over a file
// opened by name, and over a socket that hands the same bytes to the reader in fuzzed pieces.
//
// Input layout: byte 0 options (bit 0: put a long first record before the text, so that the
// text straddles the reader's 64 KiB refill), byte 1 how far the text reaches past that refill,
// bytes 2..9 the cut points of the socket pieces, bytes 10..21 a program, the rest the text.
// Each program byte either adds a variable (integer, real, complex, logical, text of length 1,
// 10, 128 or 260) to the pending list or issues a read: a free-format read of the pending list
// through one of the four read calls, or a whole-record read. The program repeats until the
// reader meets the end of its input or stops the run.
//
// Besides crashes, sanitizer reports and hangs, a finding is: a text variable that changes its
// length, or two sources of the same records (the file and the socket; the buffer too when the
// text is one record) that read differently.
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <complex>
#include <cstring>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "driver/files.hpp"
#include "driver/record_io.hpp"
#include "driver/run_stop.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace vexint::fuzz {
namespace {

constexpr std::size_t read_chunk = 65536;        // the reader's refill size
constexpr std::size_t max_text = 32768;          // keeps every socket piece within one refill
constexpr std::size_t program_length = 12;
constexpr int max_reads = 1 << 16;
constexpr int stop_status = 77;                  // the caller's own status of read_or_stop
constexpr std::size_t text_lengths[] = {1, 10, 128, 260};

struct Case {
    bool pad = false;
    std::size_t pad_length = 0;
    std::array<std::uint8_t, 8> cuts{};
    std::array<std::uint8_t, program_length> program{};
    std::string_view text;
};

Case decode(FuzzBytes& in) {
    Case c;
    c.pad = (in.byte() & 1) != 0;
    c.pad_length = read_chunk - 1 - in.byte();
    for (auto& b : c.cuts) b = in.byte();
    for (auto& b : c.program) b = in.byte();
    c.text = in.take(max_text);
    return c;
}

// One variable of a pending list, with its own storage.
struct Slot {
    int i = -7;
    double d = 0.5;
    std::complex<double> z{1.0, 2.0};
    bool b = false;
    std::string t;
};

InVar make_var(Slot& s, std::uint8_t op) {
    switch (op % 8) {
        case 0: return &s.i;
        case 1: return &s.d;
        case 2: return &s.z;
        case 3: return &s.b;
        default:
            s.t.assign(text_lengths[(op >> 3) % 4], '?');
            return &s.t;
    }
}

std::string show(const InVar& var) {
    return std::visit(
        [](auto* p) {
            using T = std::remove_pointer_t<decltype(p)>;
            if constexpr (std::is_same_v<T, std::string>) {
                return "t" + *p;
            } else if constexpr (std::is_same_v<T, std::complex<double>>) {
                unsigned char bits[sizeof(T)];
                std::memcpy(bits, p, sizeof bits);
                return "z" + std::string(reinterpret_cast<char*>(bits), sizeof bits);
            } else {
                unsigned char bits[sizeof(T)];
                std::memcpy(bits, p, sizeof bits);
                return "v" + std::string(reinterpret_cast<char*>(bits), sizeof bits);
            }
        },
        var);
}

// What one source read: an event per read (its outcome and the values it left), then how the
// run ended. The unit and file name of a fatal report differ between sources and are left out.
using Trace = std::vector<std::string>;

// Runs one read; false when the reader has nothing more to give.
bool run_read(Reader& reader, std::uint8_t op, const InVar* vars, std::size_t n, Trace& trace) {
    std::string event;
    IoCondition condition = IoCondition::none;
    if (op % 8 == 6) {
        std::string text(text_lengths[(op >> 3) % 4], '?');
        const std::size_t length = text.size();
        if ((op & 0x20) != 0) {
            reader.read_record_or_fatal(text);
        } else {
            condition = reader.read_record(text).condition;
        }
        check(text.size() == length, "a whole-record read changed the length of its text");
        event = "record " + text;
    } else {
        std::vector<std::size_t> lengths;
        for (std::size_t k = 0; k < n; ++k)
            if (const auto* t = std::get_if<std::string*>(&vars[k])) lengths.push_back((*t)->size());
        using List = std::initializer_list<InVar>;
        switch ((op >> 3) % 4) {
            case 0: condition = with_list([&](List l) { return reader.read(l); }, vars, n).condition; break;
            case 1: event = with_list([&](List l) { return reader.read_ok(l); }, vars, n) ? "ok" : "bad"; break;
            case 2:
                with_list([&](List l) { reader.read_or_stop("read error", stop_status, l); return 0; }, vars, n);
                break;
            default: with_list([&](List l) { reader.read_or_fatal(l); return 0; }, vars, n); break;
        }
        std::size_t t = 0;
        for (std::size_t k = 0; k < n; ++k) {
            if (const auto* s = std::get_if<std::string*>(&vars[k]))
                check((*s)->size() == lengths[t++], "a free-format read changed the length of a text variable");
            event += show(vars[k]);
        }
    }
    trace.push_back(std::to_string(static_cast<int>(condition)) + " " + event);
    return condition == IoCondition::none || condition == IoCondition::syntax_error ||
           condition == IoCondition::conversion_error;
}

Trace run_program(Reader& reader, const Case& c) {
    Trace trace;
    try {
        std::array<Slot, max_list> slots;
        std::array<InVar, max_list> vars;
        std::size_t n = 0;
        // A program without a read reads its pending list at its end.
        const bool has_read = std::any_of(c.program.begin(), c.program.end(), [](std::uint8_t op) { return op % 8 >= 5; });
        for (int reads = 0; reads < max_reads;) {
            for (std::size_t k = 0; k < c.program.size(); ++k) {
                const std::uint8_t op = c.program[k];
                if (op % 8 < 5 && (has_read || k + 1 < c.program.size())) {
                    if (n < max_list) {
                        slots[n] = Slot{};
                        vars[n] = make_var(slots[n], op);
                        ++n;
                    }
                    continue;
                }
                ++reads;
                const bool more = run_read(reader, op % 8 < 5 ? 0 : op, vars.data(), n, trace);
                n = 0;
                if (!more) return trace;
            }
        }
    } catch (const RunStop& stop) {
        trace.push_back("stop " + std::to_string(stop.status));
    }
    return trace;
}

std::string file_bytes(const Case& c) {
    std::string bytes;
    if (c.pad) bytes.assign(c.pad_length, 'x') += '\n';
    bytes += c.text;
    return bytes;
}

// A long first record is passed over before the program runs.
void skip_pad(Reader& reader, const Case& c) {
    if (!c.pad) return;
    std::string first(1, ' ');
    check(reader.read_record(first).ok() && first == "x", "the long first record did not read back");
}

Trace read_file(const Case& c) {
    const std::string path = scratch_file("in.txt", file_bytes(c));
    std::optional<Reader> reader = open_input(15, path, OpenMode::read_shared);
    check(reader.has_value(), "cannot open the scratch file");
    skip_pad(*reader, c);
    return run_program(*reader, c);
}

// A sequenced-packet socket gives one piece per read call, so the reader meets every cut as the
// end of what it has; a piece never exceeds the reader's refill, which would truncate it.
std::optional<Trace> read_pieces(const Case& c) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) return std::nullopt;
    const std::string bytes = file_bytes(c);
    std::vector<std::size_t> cuts{0};
    const std::size_t text_start = bytes.size() - c.text.size();
    if (text_start > 0) cuts.push_back(text_start);
    for (std::uint8_t b : c.cuts) cuts.push_back(text_start + b * c.text.size() / 256);
    cuts.push_back(bytes.size());
    std::sort(cuts.begin(), cuts.end());
    bool sent = true;
    for (std::size_t k = 0; k + 1 < cuts.size() && sent; ++k) {
        const std::size_t n = cuts[k + 1] - cuts[k];
        // An empty piece would read as the end of the input.
        if (n > 0) sent = ::send(fds[0], bytes.data() + cuts[k], n, MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(n);
    }
    ::close(fds[0]);
    Reader reader(16, "socket", fds[1]);
    if (!sent) return std::nullopt;  // the socket's buffer was full: no comparison this time
    skip_pad(reader, c);
    return run_program(reader, c);
}

std::string describe(const Trace& t) {
    std::string s;
    for (const std::string& e : t) s += "[" + e + "] ";
    return s;
}

}  // namespace
}  // namespace vexint::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vexint::fuzz;
    FuzzBytes in(data, size);
    const Case c = decode(in);

    vexint::Reader buffer(c.text);
    const Trace from_buffer = run_program(buffer, c);

    const Trace from_file = read_file(c);
    if (const std::optional<Trace> from_pieces = read_pieces(c))
        check(*from_pieces == from_file,
              "file and socket read differently: " + describe(from_file) + " / " + describe(*from_pieces));
    // An empty buffer is still its one (empty) record; an empty file has none.
    if (!c.text.empty() && c.text.find('\n') == std::string_view::npos)
        check(from_buffer == from_file,
              "buffer and file read differently: " + describe(from_buffer) + " / " + describe(from_file));
    return 0;
}
