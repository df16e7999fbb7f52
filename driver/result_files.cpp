#include "driver/result_files.hpp"

#include <array>
#include <optional>

#include "driver/files.hpp"
#include "driver/line_writers.hpp"
#include "driver/result_names.hpp"
#include "driver/run_stop.hpp"

namespace vexint {

namespace {

constexpr int summary_unit = 19;
constexpr int per_order_unit = 20;
constexpr int energy_unit = 22;

// Opens `name` for appending, lets `lines` write to it, closes it; a failed write is reported
// only once the file is closed, so that the lines written before stay on disk.
template <class Lines>
void append_to(int unit, std::string_view name, Lines lines) {
    std::optional<OutFile> file = open_output(unit, name, OpenMode::new_or_existing_append);
    if (!file) stop_output_open_failed();
    bool failed = false;
    lines(*file, failed);
    file->close();
    if (failed) stop_output_write_failed();
}

// One side's half of an eight-value row.
std::array<double, 4> half_of(const std::array<double, 8>& row, int half) {
    return {row[half], row[half + 1], row[half + 2], row[half + 3]};
}

// Re and Im of a side's four amplitudes, EE, EM, ME, MM.
std::array<double, 8> amplitude_row(const OrderResult& res, int half) {
    std::array<double, 8> row;
    for (int k = 0; k < 4; ++k) {
        row[2 * k] = res.amplitude[half + k].real();
        row[2 * k + 1] = res.amplitude[half + k].imag();
    }
    return row;
}

// Layout 6 (and 0) writes both sides in one line; 4 the reflection half, 5 the transmission half.
void summary_lines(OutFile& file, int i_out, int i_eff, int s, double param, const OrderResult& res, bool& failed) {
    if (i_out >= 7) return;
    const bool both = i_out == 0 || i_out == 6;
    const int half = i_out == 5 ? transmission_half : reflection_half;
    const int m = res.order;
    // The row writers zero tiny values in the row they are given; these are copies, which no
    // later line of the order reads.
    const auto row = [&](const std::array<double, 8>& values) {
        if (both) {
            std::array<double, 8> eight = values;
            write_row8(file, s, param, m, m, eight, failed);
        } else {
            std::array<double, 4> four = half_of(values, half);
            write_row4(file, s, param, m, m, four, failed);
        }
    };
    switch (i_eff) {
        case 0: row(res.efficiency); break;
        case 1:
            row(res.efficiency);
            row(res.phase);
            break;
        case 2:
            row(res.modulus);
            row(res.phase);
            break;
        case 3: row(res.phase); break;
        case 4:
            if (both) {
                std::array<double, 4> totals{res.RE, res.RM, res.TE, res.TM};
                write_row4(file, s, param, m, m, totals, failed);
            } else {
                std::array<double, 2> totals = i_out == 4 ? std::array{res.RE, res.RM} : std::array{res.TE, res.TM};
                write_row2(file, s, param, m, m, totals, failed);
            }
            break;
        case 5:
            if (m != 0) break;
            if (both)
                write_param4(file, s, param, std::array{res.tan_r, res.cos_r, res.tan_t, res.cos_t}, failed);
            else if (i_out == 4)
                write_param2(file, s, param, std::array{res.tan_r, res.cos_r}, failed);
            else
                write_param2(file, s, param, std::array{res.tan_t, res.cos_t}, failed);
            break;
        case 6: {
            std::array<double, 8> r = amplitude_row(res, reflection_half);
            std::array<double, 8> t = amplitude_row(res, transmission_half);
            if (i_out != 5) write_row8(file, s, param, m, m, r, failed);
            if (i_out != 4) write_row8(file, s, param, m, m, t, failed);
            break;
        }
        default: break;
    }
}

// The files of one side of one order: one line in each. A negative i_eff writes nothing but
// still opens (and so creates) the side's four files.
void side_files(int i_eff, int s, std::string& fname_out, int name_end, double param, const OrderResult& res,
                int half, const SideExtensions& ext) {
    const bool reflection = half == reflection_half;
    const auto line = [&](std::optional<int> order, std::string_view extension, auto write) {
        append_to(per_order_unit, result_file_name(fname_out, name_end, order, extension), write);
    };
    const auto one = [&](std::string_view extension, double value) {
        line(res.order, extension, [&](OutFile& f, bool& failed) { write_param1(f, s, param, value, failed); });
    };
    const auto two = [&](std::string_view extension, double a, double b) {
        line(res.order, extension,
             [&](OutFile& f, bool& failed) { write_param2(f, s, param, std::array{a, b}, failed); });
    };
    switch (i_eff) {
        case 0:
            for (int k = 0; k < 4; ++k) one(ext.resolved[k], res.efficiency[half + k]);
            break;
        case 1:
            for (int k = 0; k < 4; ++k) two(ext.resolved[k], res.efficiency[half + k], res.phase[half + k]);
            break;
        case 2:
            for (int k = 0; k < 4; ++k) two(ext.resolved[k], res.modulus[half + k], res.phase[half + k]);
            break;
        case 3:
            for (int k = 0; k < 4; ++k) one(ext.resolved[k], res.phase[half + k]);
            break;
        case 4:
            one(ext.resolved[slot_ee], reflection ? res.RE : res.TE);
            one(ext.resolved[slot_mm], reflection ? res.RM : res.TM);
            break;
        case 5:
            line(std::nullopt, ext.ellipsometric[0], [&](OutFile& f, bool& failed) {
                write_param1(f, s, param, reflection ? res.tan_r : res.tan_t, failed);
            });
            line(std::nullopt, ext.ellipsometric[1], [&](OutFile& f, bool& failed) {
                write_param1(f, s, param, reflection ? res.cos_r : res.cos_t, failed);
            });
            break;
        default:
            for (int k = 0; k < 4; ++k) line(res.order, ext.resolved[k], [](OutFile&, bool&) {});
            break;
    }
}

// Transmission files before reflection files, so that layout 3 writes an order's .t files first.
void per_order_files(int i_out, int i_eff, int s, std::string& fname_out, int name_end, double param,
                     const OrderResult& res) {
    if (i_eff >= 6 || (i_eff == 5 && res.order != 0)) return;
    if (i_out == 2 || i_out == 3)
        side_files(i_eff, s, fname_out, name_end, param, res, transmission_half, transmission_extensions);
    if (i_out == 1 || i_out == 3)
        side_files(i_eff, s, fname_out, name_end, param, res, reflection_half, reflection_extensions);
}

}  // namespace

void stop_output_open_failed() { stop_run(" cannot open output file ", 95); }

void stop_output_write_failed() { stop_run(" write error output file", 96); }

void write_order_results(int i_out, int i_eff, int i_format, std::string& fname_out, int name_end, double param1,
                         const OrderResult& res) {
    if (i_out >= 1 && i_out <= 3) {
        per_order_files(i_out, i_eff, i_format, fname_out, name_end, param1, res);
        return;
    }
    append_to(summary_unit, fname_out, [&](OutFile& f, bool& failed) {
        summary_lines(f, i_out, i_eff, i_format, param1, res, failed);
    });
}

std::string energy_file_name(int iter) {
    return iter == 0 ? "energy_error.txt" : "energy_error" + run_index_digits(iter) + ".txt";
}

void write_energy_balance(int iter, int i_format, double param1, double error_te, double error_tm) {
    append_to(energy_unit, energy_file_name(iter), [&](OutFile& f, bool& failed) {
        write_param2(f, i_format, param1, std::array{error_te, error_tm}, failed);
    });
}

void close_summary_block(std::string_view fname_out) {
    // Closed at once rather than left open to the end of the process: the record is on disk
    // either way, and nothing else is written to the file.
    std::optional<OutFile> file = open_output(summary_unit, fname_out, OpenMode::existing_append);
    if (!file) stop_output_open_failed();
    const bool written = file->print({});
    file->close();
    if (!written) stop_output_write_failed();
}

ResultFileOutput result_file_output(const OutputControl& out, int iter) {
    const int i_out = out.i_out, i_eff = out.i_eff, i_format = out.i_format, name_end = out.name_end;
    ResultFileOutput files;
    files.order = [=, name = out.fname_out](double param1, const OrderResult& res) mutable {
        write_order_results(i_out, i_eff, i_format, name, name_end, param1, res);
    };
    files.energy_balance = [=](double param1, double error_te, double error_tm) {
        write_energy_balance(iter, i_format, param1, error_te, error_tm);
    };
    files.close_summary = [name = out.fname_out] { close_summary_block(name); };
    return files;
}

}  // namespace vexint
