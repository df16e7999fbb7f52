#include "driver/result_names.hpp"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <vector>

#include "driver/run_stop.hpp"

namespace vexint {
namespace {

// Column headers of a new summary file, by summary mode (4 reflection, 5 transmission, 6 both),
// quantity class (i_eff 0 to 3, 4 sums, 5 ellipsometric values, 6 amplitudes) and width class
// (wide, narrow). The amplitude headers carry the same labels for both sides.
constexpr std::string_view header_lists[3][4][2] = {
    {
        {"('parameter    order',8X,'REE',13X,'REM',13X,'RME',13X,'RMM')",
         "('parameter    order',4X,'REE',9X,'REM',9X,'RME',9X,'RMM')"},
        {"('parameter    order',6X,'RE',14X,'RM')", "('parameter   order',6X,'RE',10X,'RM')"},
        {"('parameter',9X,'tan_r',11X,'cos_r')", "('parameter',9X,'tan_r',7X,'cos_r')"},
        {"('parameter     order',10X,'r_EE',12X,'i_EE',12X,'r_EM',12X,'i_EM',12X,'r_ME',12X,'i_ME',12X,'r_MM',12X,'i_MM')",
         "('parameter     order',6X,'r_EE',8X,'i_EE',8X,'r_EM',8X,'i_EM',8X,'r_ME',8X,'i_ME',8X,'r_MM',8X,'i_MM')"},
    },
    {
        {"('parameter    order',8X,'TEE',13X,'TEM',13X,'TME',13X,'TMM')",
         "('parameter    order',4X,'TEE',9X,'TEM',9X,'TME',9X,'TMM')"},
        {"('parameter    order',6X,'TE',14X,'TM')", "('parameter   order',6X,'TE',10X,'TM')"},
        {"('parameter',9X,'tan_t',11X,'cos_t')", "('parameter',9X,'tan_t',7X,'cos_t')"},
        {"('parameter     order',10X,'r_EE',12X,'i_EE',12X,'r_EM',12X,'i_EM',12X,'r_ME',12X,'i_ME',12X,'r_MM',12X,'i_MM')",
         "('parameter     order',6X,'r_EE',8X,'i_EE',8X,'r_EM',8X,'i_EM',8X,'r_ME',8X,'i_ME',8X,'r_MM',8X,'i_MM')"},
    },
    {
        {"('parameter    order',8X,'REE',13X,'REM',13X,'RME',13X,'RMM',13X,'TEE',13X,'TEM',13X,'TME',13X,'TMM')",
         "('parameter    order',4X,'REE',9X,'REM',9X,'RME',9X,'RMM',9X,'TEE',9X,'TEM',9X,'TME',9X,'TMM')"},
        {"('parameter    order',6X,'RE',14X,'RM',14X,'TE',14X,'TM')",
         "('parameter   order',6X,'RE',10X,'RM',10X,'TE',10X,'TM')"},
        {"('parameter',9X,'tan_r',11X,'cos_r',11X,'tan_t',11X,'cos_t')",
         "('parameter',9X,'tan_r',7X,'cos_r',7X,'tan_t',7X,'cos_t')"},
        {"('parameter     order',10X,'r_EE',12X,'i_EE',12X,'r_EM',12X,'i_EM',12X,'r_ME',12X,'i_ME',12X,'r_MM',12X,'i_MM')",
         "('parameter     order',6X,'r_EE',8X,'i_EE',8X,'r_EM',8X,'i_EM',8X,'r_ME',8X,'i_ME',8X,'r_MM',8X,'i_MM')"},
    },
};

// The order whose tag is `tag`, when order_tag writes it so ("p07", not "p7" or "p007").
std::optional<std::int64_t> tagged_order(std::string_view tag) {
    // A sign letter and at most ten digits: the tags of 32-bit orders.
    if (tag.size() < 3 || tag.size() > 11 || (tag[0] != 'p' && tag[0] != 'm' && tag[0] != '0')) return std::nullopt;
    std::int64_t magnitude = 0;
    const char* const end = tag.data() + tag.size();
    const auto [stop, ec] = std::from_chars(tag.data() + 1, end, magnitude);
    if (ec != std::errc() || stop != end) return std::nullopt;
    const std::int64_t order = tag[0] == 'm' ? -magnitude : magnitude;
    if (order < INT_MIN || order > INT_MAX || order_tag(static_cast<int>(order)) != tag) return std::nullopt;
    return order;
}

// The per-order files of the selected sides that earlier runs left for the orders of the
// window. A sweep over the order count has written orders that no single run of it names, so
// the base name's folder is searched for every name of that form rather than the names of one
// order count. False when one cannot be deleted, or the folder cannot be read.
bool delete_stale_order_files(const std::string& base, const std::vector<const SideExtensions*>& sides,
                              std::int64_t first, std::int64_t last) {
    const std::optional<std::vector<std::string>> endings = name_endings(base);
    if (!endings) return false;
    for (const std::string& ending : *endings) {
        if (ending.size() < 4) continue;
        const std::string_view ext = std::string_view(ending).substr(ending.size() - 4);
        const bool selected = std::any_of(sides.begin(), sides.end(), [&](const SideExtensions* side) {
            return std::find(side->resolved.begin(), side->resolved.end(), ext) != side->resolved.end();
        });
        if (!selected) continue;
        const std::optional<std::int64_t> order = tagged_order(std::string_view(ending).substr(0, ending.size() - 4));
        if (order && *order >= first && *order <= last && !remove_stale_file(base + ending)) return false;
    }
    return true;
}

void prepare_per_order(int i_out, int i_eff, int nop_first, int nop_last, int n_orders, std::string& fname_out,
                       bool& failed, int& name_end) {
    name_end = name_length(fname_out);
    if (n_orders < 1) return;
    const bool fresh = i_out < 0;
    const int layout = fresh ? -i_out : i_out;  // 1 reflection, 2 transmission, 3 both
    std::vector<const SideExtensions*> sides;
    if (layout != 2) sides.push_back(&reflection_extensions);
    if (layout != 1) sides.push_back(&transmission_extensions);
    // The orders the run can write: its order range holds the zeroth order, so they lie within
    // n_orders - 1 of zero. A name of theirs that does not fit ends the run before it computes.
    // 64 bits: the window's ends may lie anywhere.
    const std::int64_t first = nop_first, last = nop_last, n = n_orders;
    const std::int64_t own_first = std::max(first, 1 - n), own_last = std::min(last, n - 1);
    if (own_first <= own_last) {
        const std::string_view ext = i_eff == 5 ? sides.front()->ellipsometric[0] : sides.front()->resolved[0];
        for (const std::int64_t g : {own_first, own_last})
            result_file_name(fname_out, name_end, i_eff == 5 ? std::nullopt : std::optional<int>(static_cast<int>(g)),
                             ext);
    }
    if (!fresh || first > last) return;
    const std::string base = fname_out.substr(0, static_cast<std::size_t>(name_end));
    if (i_eff != 5) {
        failed = !delete_stale_order_files(base, sides, first, last);
        return;
    }
    // The ellipsometric files carry no order tag.
    for (const SideExtensions* side : sides) {
        for (std::string_view ext : side->ellipsometric) {
            if (!remove_stale_file(base + std::string(ext))) {
                failed = true;
                return;
            }
        }
    }
}

void prepare_summary(int unit_base, int i_out, int i_eff, int i_format, const std::string& fname_out, bool& failed) {
    if (i_out < 0 && !remove_stale_file(fname_out)) {
        failed = true;
        return;
    }
    // The run's lines follow those already there. An empty file, left by a run whose header
    // could not be written, gets its header as a new one does: no file holds lines without it.
    if (file_exists(fname_out) && !is_empty_file(fname_out)) return;
    std::optional<OutFile> file = open_output(unit_base + 4, fname_out, OpenMode::new_or_existing_append);
    if (!file) {
        failed = true;
        return;
    }
    if (const std::optional<std::string_view> list = summary_header_list(i_out, i_eff, i_format))
        file->write_or_fatal(*list, {});
    file->close();
}

}  // namespace

bool append_extension(std::string& name, int n, std::string_view ext) {
    const std::size_t at = static_cast<std::size_t>(name_length(name));
    std::string field(static_cast<std::size_t>(std::max(n, -1) + 1), ' ');
    const std::string_view shown = ext.substr(0, std::min<std::size_t>(4, field.size()));
    if (at + shown.size() > name.size()) return false;
    field.replace(0, shown.size(), shown);
    field.resize(std::min(field.size(), name.size() - at));
    name.replace(at, field.size(), field);
    return true;
}

std::string run_index_digits(int iter) {
    const long long m = iter < 0 ? -static_cast<long long>(iter) : iter;
    if (m >= 10000) return "****";
    return std::to_string(m);
}

std::string order_tag(int order) {
    const long long m = order < 0 ? -static_cast<long long>(order) : order;
    std::string digits = std::to_string(m);
    if (digits.size() < 2) digits.insert(0, 1, '0');
    return (order > 0 ? "p" : order < 0 ? "m" : "0") + digits;
}

std::string result_file_name(std::string& fname_out, int name_end, std::optional<int> order, std::string_view ext) {
    std::string tail = order ? order_tag(*order) : std::string();
    tail += ext;
    if (name_end < 0 || static_cast<std::size_t>(name_end) + tail.size() > fname_out.size())
        stop_run(" result file name too long: " + fname_out.substr(0, static_cast<std::size_t>(std::max(name_end, 0))),
                 status_result_name_too_long);
    const std::size_t at = static_cast<std::size_t>(name_end);
    const std::size_t size = fname_out.size();
    fname_out.replace(at, std::string::npos, tail);
    fname_out.resize(size, ' ');
    return fname_out.substr(0, at + tail.size());
}

std::optional<std::string_view> summary_header_list(int mode, int i_eff, int i_format) {
    if (mode < -6 || mode > 6 || i_eff > 6) return std::nullopt;
    mode = mode == 0 ? 6 : mode < 0 ? -mode : mode;
    if (mode < 4) return std::nullopt;
    const int quantity = i_eff < 4 ? 0 : i_eff - 3;
    const bool narrow = i_format == 2 || i_format == 4 || i_format == 6;
    return header_lists[mode - 4][quantity][narrow ? 1 : 0];
}

void prepare_result_files(int unit_base, int i_out, int i_eff, int i_format, int nop_first, int nop_last,
                          int n_orders, std::string& fname_out, bool& failed, int& name_end) {
    failed = false;
    if (i_out != 0 && i_out >= -3 && i_out <= 3)
        prepare_per_order(i_out, i_eff, nop_first, nop_last, n_orders, fname_out, failed, name_end);
    else
        prepare_summary(unit_base, i_out, i_eff, i_format, fname_out, failed);
}

void parse_result_extension(std::string_view name, std::string& ext, bool& is_reflection, bool& is_e, bool& is_s,
                            bool& failed) {
    // The name is an 80-character text; the look-ahead past its end sees blanks.
    constexpr std::size_t length = 80;
    const auto at = [&](std::size_t i) { return i < length && i < name.size() ? name[i] : ' '; };
    if (ext.size() < 4) ext.resize(4, ' ');
    failed = false;
    for (std::size_t k = 0; k + 1 < length; ++k) {
        if (at(k) != '.' || (at(k + 1) != 't' && at(k + 1) != 'r' && at(k + 1) != 's')) continue;
        ext[0] = '.';
        if (at(k + 1) == 'r') {
            is_reflection = true;
            ext[1] = 'r';
        } else if (at(k + 1) == 't') {
            is_reflection = false;
            ext[1] = 't';
        } else {
            failed = true;
        }
        is_s = at(k + 2) == 's';
        if (at(k + 3) == 'e') {
            is_e = true;
        } else if (at(k + 3) == 'm') {
            is_e = false;
        } else {
            failed = true;
            return;
        }
        ext[2] = is_s ? 's' : 't';
        ext[3] = is_e ? 'e' : 'm';
        return;
    }
    failed = true;
}

}  // namespace vexint
