// Fuzz target: the output-control file read by read_output_control, with the preparation of
// the result files it asks for, under a fuzzed run index and order count.
//
// Input layout: two parts separated by a line "%%" (split_files):
//   1. the run line, read free-format: iter n_orders (left out: 0 and 3); an order count that
//      no order range gives (below 1 or beyond order_range_usable) is passed over, and one whose
//      matrices exceed the machine's memory ends as the start ends it;
//   2. the output-control file, laid out as "output.ctr" in the scratch directory.
// Result files are created and deleted in the scratch directory, which is emptied before each
// input; inputs holding a folder separator are passed over, so that no name reaches beyond it.
//
// Besides crashes, sanitizer reports and hangs, a finding is a file left open, or a completed
// read whose names are not 260-character texts, whose selectors lie outside the values that
// have a meaning (layout 0 to 6 after the preparation) or whose per-order name end lies beyond
// its name.
#include <climits>
#include <filesystem>
#include <string>
#include <string_view>

#include "driver/files.hpp"
#include "driver/output_control.hpp"
#include "driver/result_names.hpp"
#include "driver/run_limits.hpp"
#include "driver/run_start.hpp"
#include "driver/run_stop.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace vexint::fuzz {
namespace {

constexpr int control_unit = 18;

void empty_scratch_dir() {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_dir(), ignored))
        std::filesystem::remove_all(entry.path(), ignored);
}

void check_control(const OutputControl& c) {
    check(c.fname_out.size() == name_size, "fname_out is not a 260-character text");
    check(c.fname_out_mat_r.size() == name_size && c.fname_out_mat_t.size() == name_size,
          "a matrix-file name is not a 260-character text");
    check(!c.project_flag || c.fname_project.size() == name_size, "the project name is not a 260-character text");
    check(c.i_out >= 0 && c.i_out <= 6, "a layout outside 0 to 6 after the preparation");
    check(c.i_eff >= 0 && c.i_eff <= 6, "a quantity selector outside 0 to 6");
    check(c.i_format != 0 && c.i_format >= -6 && c.i_format <= 6, "a number format outside 1 to 6 in magnitude");
    check(c.name_end >= 0 && static_cast<std::size_t>(c.name_end) <= name_size, "name_end beyond the name");
}

void control_case(std::string_view text) {
    if (text.find_first_of("/\\") != std::string_view::npos) return;
    const InScratchDir in_scratch;
    const NoDescriptorLeak no_leak;
    const auto parts = split_files(text);
    int iter = 0, n_orders = 3;
    (void)Reader(run_line(parts[0])).read({&iter, &n_orders});
    if (n_orders < 1 || !order_range_usable(1 - n_orders, 0)) return;
    empty_scratch_dir();
    scratch_file("output.ctr", parts.size() > 1 ? parts[1] : std::string_view());
    try {
        // As the start refuses them: counts whose matrices exceed the machine's memory.
        check_memory(n_orders, false, status_order_memory);
        Reader file = open_input_or_fatal(control_unit, "output.ctr", OpenMode::read_shared);
        check_control(read_output_control(file, iter, n_orders));
    } catch (const RunStop&) {
        // A run stopped with its message and status: a normal outcome.
    }
}

}  // namespace
}  // namespace vexint::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vexint::fuzz::control_case(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
