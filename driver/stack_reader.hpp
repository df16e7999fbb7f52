// The stack file from the substrate on: the substrate, the layer entries (following include
// entries into sequence files and type-5 entries into profile files) and the superstrate,
// each carried through the recursion as it is read.
#pragma once

#include <string>
#include <string_view>

#include "driver/record_io.hpp"
#include "driver/relief_checks.hpp"
#include "driver/run_start.hpp"
#include "solver/recursion.hpp"
#include "solver/stack.hpp"

namespace vexint {

// Exit statuses of our own, for entries that the layer steps cannot take.
inline constexpr int status_bad_ieps = 201;             // type 4 with fewer than one segment
inline constexpr int status_bad_profile_ieps = 202;     // profile sample count not a power of 2 >= n_orders
inline constexpr int status_bad_nseq = 203;             // a sequence file announcing fewer than 0 entries
inline constexpr int status_include_in_sequence = 204;  // types 6 to 9 inside a sequence file
inline constexpr int status_bad_thickness_line = 205;   // thickness line unreadable or without its value
inline constexpr int status_relief_points = 206;        // a point-list relief with fewer than 2 points
inline constexpr int status_bad_medium = 207;           // k0^2 n^2 of a medium not finite, or flushed to 0
inline constexpr int status_bad_thickness = 208;        // a layer thickness negative, or not finite once scaled
inline constexpr int status_slanted_memory = 209;       // a slanted layer's eigen-problem beyond memory
inline constexpr int status_flat_lamellae = 211;        // a slant beyond +-89.9 degrees: lamellae lying flat
inline constexpr int status_bad_boundaries = 214;       // type-4 segment boundaries that tile no period

// Trace points on the console: labels only with `l_info`, by a formatted write that leaves the
// record open; the lines of every run as free-format records.
StackTrace console_trace(bool l_info);

// Reads the rest of the stack file (`stack`, positioned after d_sup) and carries `st`, sized
// for run.n_orders, from the substrate to the superstrate. Afterwards st.bnd_matrix and
// st.trans_matrix are the stack's reflection and transmission matrices in the TE/TM basis,
// and the order data of both half-spaces are set. Returns the substrate's index and its
// k2 = k0^2 n_sub^2, and what the result phase needs to know to hold a relief's results to the
// energy balance. Every failure ends the run (RunStop).
struct SubstrateMedium {
    cplx n_sub;
    cplx k2_sub;
    ReliefBalance relief;
};
SubstrateMedium read_stack(const RunParams& run, Reader& stack, bool l_info, StackState& st);

// The last record of a type-4 or type-5 entry, as read into 260 characters: the thickness
// from its start, then a slant angle (degrees) only when the first blank stands at position 3
// or later (1-based). A slant below 1e-13 or above 90 in magnitude, or none, gives 0.
// A text with no number at its start ends the run with the record layer's fatal report; a
// thickness left empty (a slash or a comma first) ends it with status_bad_thickness_line; a
// thickness or angle with a decimal comma ends it with the decimal-comma message naming `file`.
void parse_thickness_line(const std::string& text, std::string_view file, double& thickness, double& slant_angle);

}  // namespace vexint
