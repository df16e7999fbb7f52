#include "driver/output_control.hpp"

#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/result_names.hpp"
#include "driver/run_stop.hpp"

namespace vexint {
namespace {

// A selector outside the values that the result side gives a meaning would complete the run
// with empty results (headings without values, empty files); it ends the run instead, before
// any result file is touched.
void require_meaning(bool meaningful, std::string_view field, int value, std::string_view values) {
    if (!meaningful)
        stop_run_quoting(" Error: " + std::string(field) + " = " + std::to_string(value) + ", must lie in " +
                             std::string(values) + " (output control)",
                         status_meaningless_selector);
}

// Run index suffix: the base name, the digits of |iter| and ".txt", in a name of 260 characters.
void add_run_index(std::string& fname_out, int iter, bool to_files) {
    if (to_files && (iter <= -10000 || iter >= 10000))
        stop_run(" error: run index beyond 9999 for result files (iter)", status_iter_too_large);
    std::string name = fname_out.substr(0, static_cast<std::size_t>(name_length(fname_out)));
    name += run_index_digits(iter) + ".txt";
    if (to_files && name.size() > name_size)
        stop_run(" error: fname_out too long for the run index", status_fname_out_too_long);
    name.resize(name_size, ' ');
    fname_out = std::move(name);
}

std::string read_name(Reader& file) {
    std::string name(name_size, ' ');
    file.read_or_stop(" read error: fname out_mat", 59, {&name});
    return name;
}

std::string read_matrix_name(Reader& file, std::string_view ext) {
    std::string name = read_name(file);
    if (name[0] != '0' && !append_extension(name, 4, ext))
        stop_run(" error: fname out_mat too long for its extension", status_mat_name_too_long);
    return name;
}

}  // namespace

OutputControl read_output_control(Reader& file, int iter, int n_orders) {
    OutputControl c;
    c.fname_out.assign(name_size, ' ');
    file.read_or_stop(" read error: lfout", 51, {&c.lfout});
    file.read_or_stop(" read error: i_out", 52, {&c.i_out});
    // A negative layout is its positive one started afresh.
    require_meaning(c.i_out >= -6 && c.i_out <= 6, "i_out", c.i_out, "-6 .. 6");
    file.read_or_stop(" read error: l_info", 53, {&c.l_info});
    file.read_or_stop(" read error: fname_out", 54, {&c.fname_out});
    if (iter != 0) add_run_index(c.fname_out, iter, c.lfout);

    file.read_or_stop(" read error: i_eff", 55, {&c.i_eff});
    require_meaning(c.i_eff >= 0 && c.i_eff <= 6, "i_eff", c.i_eff, "0 .. 6");
    file.read_or_stop(" read error: lpercent", 57, {&c.lpercent});
    int unused_nop = 0;
    for (int* nop : {&c.nop_first, &c.nop_last, &unused_nop, &unused_nop})
        file.read_or_stop(" read error: nop", 58, {nop});
    c.fname_out_mat_r = read_matrix_name(file, ".rco");
    read_name(file);
    c.fname_out_mat_t = read_matrix_name(file, ".tco");
    read_name(file);
    file.read_or_stop(" read error: i_format", 56, {&c.i_format});
    // Its magnitude picks the number format; a negative one adds the second order column.
    require_meaning(c.i_format != 0 && c.i_format >= -6 && c.i_format <= 6, "i_format", c.i_format,
                    "1 .. 6 or -6 .. -1");

    bool failed = false;
    if (c.lfout) {
        // A run index of -1 opens a sweep: it asks the per-order layouts for a fresh start.
        if (iter == -1 && c.i_out != 0 && c.i_out >= -3 && c.i_out <= 3) c.i_out = -c.i_out;
        prepare_result_files(15, c.i_out, c.i_eff, c.i_format, c.nop_first, c.nop_last, n_orders, c.fname_out, failed,
                             c.name_end);
    }
    c.i_format = -c.i_format;
    if (failed) stop_run(" error output initialization", 90);
    c.i_out = std::abs(c.i_out);

    file.read_or_stop(" read error: fname out_mat", 59, {&c.project_flag});
    if (c.project_flag) {
        c.fname_project.assign(name_size, ' ');
        file.read_or_stop(" read error: fname out_mat", 59, {&c.fname_project});
    }
    file.close();
    return c;
}

}  // namespace vexint
