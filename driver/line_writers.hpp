// The writers of the result lines: one record per call, in the number format and order
// columns that the selector picks.
#pragma once

#include <span>

#include "driver/files.hpp"

namespace vexint {

// The single-precision number nearest to 1e-16, widened: row values of smaller magnitude are
// written, and left in the caller's variables, as +0.0.
inline constexpr double zero_threshold = static_cast<double>(1.0e-16f);

// Selector `s`: the negated number-format selector of the output-control file. |s| from 1 to 6
// picks G, F or ES fields of two widths; for the row writers s > 0 writes two order columns
// (`order1`, `order2`) and s < 0 one (`order1`). Any other selector writes nothing. The row
// writers zero their tiny values first, whatever the selector. A failed write sets `failed`,
// which is never cleared here.
void write_row8(OutFile& unit, int s, double param, int order1, int order2, std::span<double, 8> values, bool& failed);
void write_row4(OutFile& unit, int s, double param, int order1, int order2, std::span<double, 4> values, bool& failed);
void write_row2(OutFile& unit, int s, double param, int order1, int order2, std::span<double, 2> values, bool& failed);
void write_row1(OutFile& unit, int s, double param, int order1, int order2, double& value, bool& failed);

// The parameter writers: the parameter and the values, no order column; the sign of `s` plays
// no part and nothing is zeroed.
void write_param4(OutFile& unit, int s, double param, std::span<const double, 4> values, bool& failed);
void write_param2(OutFile& unit, int s, double param, std::span<const double, 2> values, bool& failed);
void write_param1(OutFile& unit, int s, double param, double value, bool& failed);

}  // namespace vexint
