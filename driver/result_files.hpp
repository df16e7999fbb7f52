// Result lines to files: which file receives which values of an order, the energy-balance
// line and the closing record of the combined summary file. Every file is opened, appended
// to and closed again for each write, so that the runs of a sweep add to the same files.
#pragma once

namespace vexint {

// The two failures of every result file: " cannot open output file " (95) and
// " write error output file" (96). Both end the run.
[[noreturn]] void stop_output_open_failed();
[[noreturn]] void stop_output_write_failed();

}  // namespace vexint
