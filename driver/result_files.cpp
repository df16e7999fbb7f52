#include "driver/result_files.hpp"

#include "driver/run_stop.hpp"

namespace vexint {

void stop_output_open_failed() { stop_run(" cannot open output file ", 95); }

void stop_output_write_failed() { stop_run(" write error output file", 96); }

}  // namespace vexint
