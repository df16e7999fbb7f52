/*
 * Formats one result record per call by choosing an edit list from two fixed tables: the row comes
 * from the selector `s` and the column from how many values the writer takes. Each public writer
 * fixes the span length and forwards to one of two templates, write_row or write_param. These
 * build an array of output values and hand it to OutFile::write together with the chosen edit
 * list. The row writers zero tiny values through the span first, so the caller's own variables
 * change too. A failed write only sets the caller's flag.
 */
#include "driver/line_writers.hpp"

#include <array>
#include <cmath>
#include <optional>
#include <string_view>

namespace vexint {
namespace {

// Edit lists of the row writers: rows s = 1 to 6, then s = -1 to -6; columns write_row8,
// write_row4, write_row2, write_row1. Each list is kept exactly as it stands: the blank skips
// differ between rows and writers, and the columns of the result files follow them.
constexpr std::array<std::array<std::string_view, 4>, 12> row_lists{{
    {"(G12.4,2X,2(I3,2X),2X,8(G16.8,1X))", "(G12.4,2X,2(I3,2X),3X,4(G16.8,1X))", "(G12.4,2X,2(I3,2X),3X,2(G16.8,1X))",
     "(G12.4,2X,2(I3,2X),3X,G16.8)"},
    {"(G12.4,2X,2(I3,2X),8(G12.4,1X))", "(G12.4,2X,2(I3,2X),3X,4(G12.4,1X))", "(G12.4,2X,2(I3,2X),3X,2(G12.4,1X))",
     "(G12.4,2X,2(I3,2X),3X,G12.4)"},
    {"(G12.4,2X,2(I3,2X),8(F16.8,1X))", "(G12.4,2X,2(I3,2X),4(F16.8,1X))", "(G12.4,2X,2(I3,2X),2(F16.8,1X))",
     "(G12.4,2X,2(I3,2X),F16.8)"},
    {"(G12.4,2X,I3,2X,I3,8(F12.4,1X))", "(G12.4,2X,2(I3,2X),4(F12.4,1X))", "(G12.4,2X,2(I3,2X),2(F12.4,1X))",
     "(G12.4,2X,2(I3,2X),F12.4)"},
    {"(G12.4,2X,2(I3,2X),8(ES16.8,1X))", "(G12.4,2X,2(I3,2X),4(ES16.8,1X))", "(G12.4,2X,2(I3,2X),2(ES16.8,1X))",
     "(G12.4,2X,2(I3,2X),ES16.8)"},
    {"(G12.4,2X,2(I3,2X),8(ES12.4,1X))", "(G12.4,2X,2(I3,2X),4(ES12.4,1X))", "(G12.4,2X,2(I3,2X),2(ES12.4,1X))",
     "(G12.4,2X,2(I3,2X),ES12.4)"},
    {"(G12.4,2X,I3,4X,8(G16.8,1X))", "(G12.4,2X,I3,2X,4(G16.8,1X))", "(G12.4,2X,I3,2X,2(G16.8,1X))",
     "(G12.4,2X,I3,2X,G16.8)"},
    {"(G12.4,2X,I3,4X,8(G12.4,1X))", "(G12.4,2X,I3,4X,4(G12.4,1X))", "(G12.4,2X,I3,4X,2(G12.4,1X))",
     "(G12.4,2X,I3,4X,G12.4)"},
    {"(G12.4,2X,I3,2X,8(F16.8,1X))", "(G12.4,2X,I3,2X,4(F16.8,1X))", "(G12.4,2X,I3,2X,2(F16.8,1X))",
     "(G12.4,2X,I3,2X,F16.8)"},
    {"(G12.4,2X,I3,8(F12.4,1X))", "(G12.4,2X,I3,2X,4(F12.4,1X))", "(G12.4,2X,I3,2X,2(F12.4,1X))",
     "(G12.4,2X,I3,2X,F12.4)"},
    {"(G12.4,2X,I3,2X,8(ES16.8,1X))", "(G12.4,2X,I3,2X,4(ES16.8,1X))", "(G12.4,2X,I3,2X,2(ES16.8,1X))",
     "(G12.4,2X,I3,2X,ES16.8)"},
    {"(G12.4,2X,I3,2X,8(ES12.4,1X))", "(G12.4,2X,I3,2X,4(ES12.4,1X))", "(G12.4,2X,I3,2X,2(ES12.4,1X))",
     "(G12.4,2X,I3,2X,ES12.4)"},
}};

// Edit lists of the parameter writers by |s| = 1 to 6; columns write_param4, write_param2,
// write_param1.
constexpr std::array<std::array<std::string_view, 3>, 6> param_lists{{
    {"(G12.4,4X,4(G16.8,1X))", "(G12.4,2X,2(G23.16,2X))", "(G12.4,2X,G15.8)"},
    {"(G12.4,6X,4(G12.4,1X))", "(G12.4,2X,2(G11.4,2X))", "(G12.4,2X,G11.4)"},
    {"(G12.4,2X,4(F16.8,1X))", "(G12.4,2X,2(F15.8,2X))", "(G12.4,2X,F15.8)"},
    {"(G12.4,2X,4(F12.4,1X))", "(G12.4,2X,2(F11.4,2X))", "(G12.4,2X,F11.4)"},
    {"(G12.4,2X,4(ES16.8,1X))", "(G12.4,2X,2(ES15.8,2X))", "(G12.4,2X,ES15.8)"},
    {"(G12.4,2X,4(ES12.4,1X))", "(G12.4,2X,2(ES11.4,2X))", "(G12.4,2X,ES11.4)"},
}};

// Column of a writer in the tables, by its number of values.
constexpr std::size_t column_of(std::size_t n_values) {
    // Any count other than 8, 4 or 2 falls to column 3, the single-value column: N = 8 gives 0, N
    // = 4 gives 1, N = 1 gives 3.
    return n_values == 8 ? 0 : n_values == 4 ? 1 : n_values == 2 ? 2 : 3;
}

template <std::size_t N>
void write_row(OutFile& unit, int s, double param, int order1, int order2, std::span<double, N> values,
               bool& failed) {
    // Zeroing runs before the selector is checked, so it also happens when nothing is written. A
    // NaN compares false here and is kept.
    for (double& v : values)
        if (zero_threshold > std::abs(v)) v = 0.0;
    std::optional<std::size_t> row;
    // Positive selectors 1..6 map to rows 0..5.
    if (s >= 1 && s <= 6) row = static_cast<std::size_t>(s - 1);
    // Negative selectors map to rows 6..11, e.g. s = -2 gives 5 - (-2) = 7.
    if (s >= -6 && s <= -1) row = static_cast<std::size_t>(5 - s);
    // Selector 0 or beyond ±6 leaves no row: nothing is written and `failed` is untouched, though
    // the values are already zeroed.
    if (!row) return;
    // Room for the parameter, two orders and N values; with s < 0 only N + 2 slots are filled, so
    // `n` counts the filled ones and only those are passed on.
    std::array<OutValue, N + 3> out;
    std::size_t n = 0;
    out[n++] = param;
    out[n++] = order1;
    if (s > 0) out[n++] = order2;
    for (double v : values) out[n++] = v;
    // For example, s = 3 with N = 4 takes row 2, column 1, the F16.8 list with two order columns.
    if (!unit.write(row_lists[*row][column_of(N)], std::span<const OutValue>(out.data(), n))) failed = true;
}

template <std::size_t N>
void write_param(OutFile& unit, int s, double param, std::span<const double, N> values, bool& failed) {
    // Same accepted range as the row writer, but the values are const and nothing is zeroed.
    if (s < -6 || s > 6 || s == 0) return;
    std::array<OutValue, N + 1> out;
    out[0] = param;
    for (std::size_t i = 0; i < N; ++i) out[i + 1] = values[i];
    // The sign is dropped: s = 3 and s = -3 both pick row 2.
    const std::size_t row = static_cast<std::size_t>(s < 0 ? -s : s) - 1;
    // param_lists has no 8-value column, hence the minus one: N = 4 gives column 0, N = 2 gives 1,
    // N = 1 gives 2. All N + 1 slots are always filled.
    if (!unit.write(param_lists[row][column_of(N) - 1], out)) failed = true;
}

}  // namespace

void write_row8(OutFile& unit, int s, double param, int order1, int order2, std::span<double, 8> values, bool& failed) {
    write_row(unit, s, param, order1, order2, values, failed);
}

void write_row4(OutFile& unit, int s, double param, int order1, int order2, std::span<double, 4> values, bool& failed) {
    write_row(unit, s, param, order1, order2, values, failed);
}

void write_row2(OutFile& unit, int s, double param, int order1, int order2, std::span<double, 2> values, bool& failed) {
    write_row(unit, s, param, order1, order2, values, failed);
}

// A one-element span over the caller's variable, so the zeroing reaches that variable.
void write_row1(OutFile& unit, int s, double param, int order1, int order2, double& value, bool& failed) {
    write_row(unit, s, param, order1, order2, std::span<double, 1>(&value, 1), failed);
}

void write_param4(OutFile& unit, int s, double param, std::span<const double, 4> values, bool& failed) {
    write_param(unit, s, param, values, failed);
}

void write_param2(OutFile& unit, int s, double param, std::span<const double, 2> values, bool& failed) {
    write_param(unit, s, param, values, failed);
}

// The value is taken by copy; the caller's variable is never changed.
void write_param1(OutFile& unit, int s, double param, double value, bool& failed) {
    write_param(unit, s, param, std::span<const double, 1>(&value, 1), failed);
}

}  // namespace vexint
