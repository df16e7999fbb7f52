// The output-control file: where the results go, in which layout, quantity and number format,
// for which window of orders, and which matrix and project files are written.
#pragma once

#include <string>

#include "driver/record_io.hpp"

namespace vexint {

// Statuses of the names that cannot be formed; each ends the run before any file is touched.
inline constexpr int status_fname_out_too_long = 91;   // no room for the run index and ".txt"
inline constexpr int status_iter_too_large = 92;       // run index without a four-digit form
inline constexpr int status_mat_name_too_long = 93;    // no room for ".rco" or ".tco"
// i_out, i_eff or i_format outside the values that select a layout, quantity or number format.
inline constexpr int status_meaningless_selector = 134;

struct OutputControl {
    bool lfout = false;      // results to files rather than the console
    int i_out = 0;           // result layout 0 to 6, made absolute
    bool l_info = false;     // trace of the solver steps
    std::string fname_out;   // result base name or summary file name, with the run index
    int i_eff = 0;           // quantity written, 0 to 6
    bool lpercent = false;   // efficiencies in percent
    int nop_first = 0;       // output window of orders
    int nop_last = 0;
    std::string fname_out_mat_r;  // reflection-matrix file, ".rco" added; first character '0': none
    std::string fname_out_mat_t;  // transmission-matrix file, ".tco" added; first character '0': none
    int i_format = 0;        // number format, negated: the selector of the result-line writers
    bool project_flag = false;
    std::string fname_project;  // read only when project_flag is set
    int name_end = 0;        // length of the per-order base name (set by the per-order layouts)
};

// Reads the open output-control file front to back and closes it. A run index `iter` other
// than 0 extends `fname_out` by its digits and ".txt"; when results go to files the result
// files are prepared for a run of `n_orders` orders. Each failure ends the run with its message,
// and so does a selector without a meaning (status_meaningless_selector).
OutputControl read_output_control(Reader& file, int iter, int n_orders);

}  // namespace vexint
