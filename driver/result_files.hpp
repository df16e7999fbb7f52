// Result lines to files: which file receives which values of an order, the energy-balance
// line and the closing record of the combined summary file. Every file is opened, appended
// to and closed again for each write, so that the runs of a sweep add to the same files.
//
// Layouts (`i_out`, already made absolute): 1, 2, 3 per-order files of reflection,
// transmission or both; 0, 4, 5, 6 and up the summary file `fname_out` (0 writes what 6
// writes and closes each run's block with an empty record). `i_format` is the selector of the
// line writers, i.e. the output-control value already negated.
#pragma once

#include <string>
#include <string_view>

#include "driver/output_control.hpp"
#include "driver/results.hpp"

namespace vexint {

// The two failures of every result file: " cannot open output file " (95) and
// " write error output file" (96). Both end the run.
[[noreturn]] void stop_output_open_failed();
[[noreturn]] void stop_output_write_failed();

// The lines of one order of the output window: the summary lines (i_out 0 or 4 and up) or the
// per-order files (1 to 3). The per-order names are written into `fname_out` at `name_end`
// (the base name's length), which therefore holds the last name written afterwards.
void write_order_results(int i_out, int i_eff, int i_format, std::string& fname_out, int name_end, double param1,
                         const OrderResult& res);

// "energy_error.txt" for iter 0, otherwise "energy_error", the digits of |iter|, ".txt"; in
// the current directory.
std::string energy_file_name(int iter);

// The run's energy-balance line (summary layouts), appended to energy_file_name(iter).
void write_energy_balance(int iter, int i_format, double param1, double error_te, double error_tm);

// The empty record that closes a run's block of the summary file (layout 0). The file must
// exist by now.
void close_summary_block(std::string_view fname_out);

// The file side of the result phase for a run with these output settings and run index.
ResultFileOutput result_file_output(const OutputControl& out, int iter);

}  // namespace vexint
