// Names of the result files: order tags and extensions, the run-index digits, and the
// preparation of the result files before a run computes anything.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "driver/files.hpp"

namespace vexint {

// A result-file name that does not fit into `name_size` characters once its order tag and
// extension are written behind the base name.
inline constexpr int status_result_name_too_long = 94;

// Four-character extensions: side (r, t), then incident and diffracted polarisation (e, m), or
// "ta"/"co" for the two ellipsometric files of a side.
struct SideExtensions {
    std::array<std::string_view, 4> resolved;       // EE, EM, ME, MM
    std::array<std::string_view, 2> ellipsometric;  // tan, cos
};
inline constexpr SideExtensions reflection_extensions{{".ree", ".rem", ".rme", ".rmm"}, {".rta", ".rco"}};
inline constexpr SideExtensions transmission_extensions{{".tee", ".tem", ".tme", ".tmm"}, {".tta", ".tco"}};

// Writes the first four characters of `ext` at the first double blank of `name`, in a field of
// `n` + 1 characters padded with blanks and cut at the end of the text. False, and `name`
// untouched, when the characters of the extension would not fit.
[[nodiscard]] bool append_extension(std::string& name, int n, std::string_view ext);

// Digits of a run index: the magnitude of `iter` in a four-character integer field, of which
// as many characters are kept as the magnitude has digits; 10000 and more give "****".
std::string run_index_digits(int iter);

// Order tag: "p" above zero, "m" below, "0" for the zeroth order, then the magnitude with at
// least two digits ("p07", "m12", "000"). Orders from 100 on keep all their digits ("p123").
std::string order_tag(int order);

// The one naming rule of the per-order and ellipsometric result files: writes the tag of
// `order` (none for the ellipsometric files) and `ext` into `fname_out` at `name_end` (the base
// name's length), blanks the rest, and returns the file name. A name that would not fit ends
// the run with " result file name too long" and `status_result_name_too_long`.
std::string result_file_name(std::string& fname_out, int name_end, std::optional<int> order, std::string_view ext);

// Edit list of the column header of a new summary file, by the magnitude of the summary mode
// (4, 5, 6; 0 counts as 6), quantity `i_eff` (negative counts as 0 to 3) and the width class of
// `i_format`; none for a mode or quantity of 7 and up.
std::optional<std::string_view> summary_header_list(int mode, int i_eff, int i_format);

// Prepares the result files of a run. Per-order modes (1 reflection, 2 transmission, 3 both;
// negative: fresh start) return `name_end`, end the run (94) when a name of an order the run
// can write does not fit the text, and on a fresh start delete the files of the selected sides
// for every order of the output window, whatever order count wrote them. Summary modes (0, 4
// to 6 and up; negative: fresh start) delete the summary file `fname_out` on a fresh start and
// give a new or empty one its header. Only regular files are deleted: a named pipe or a folder
// of a result's name is left alone. `failed` is set when the summary file cannot be opened or a
// file cannot be deleted; the preparation then stops.
void prepare_result_files(int unit_base, int i_out, int i_eff, int i_format, int nop_first, int nop_last,
                          int n_orders, std::string& fname_out, bool& failed, int& name_end);

// Decodes an extension of an older naming scheme (".r", ".t" or ".s", then an optional "s",
// then "e" or "m") found in an 80-character name into `ext` (four characters) and the flags.
void parse_result_extension(std::string_view name, std::string& ext, bool& is_reflection, bool& is_e, bool& is_s,
                            bool& failed);

}  // namespace vexint
