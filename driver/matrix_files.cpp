#include "driver/matrix_files.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "driver/files.hpp"
#include "driver/format.hpp"
#include "driver/line_end.hpp"
#include "driver/result_files.hpp"
#include "driver/run_stop.hpp"
#include "solver/constants.hpp"

namespace vexint {

namespace {

constexpr int matrix_unit = 20;
constexpr int project_unit = 25;

// The two trailing blanks are part of the stored layout (35 characters per element); a
// trailing 2X would write nothing.
constexpr std::string_view element_edits = "('(',G15.6E3,',',G15.6E3,')  ')";

// Matrix records are flushed in pieces of about this size rather than one write each.
constexpr std::size_t flush_bytes = 1 << 16;

// Rounding can carry a sine or cosine that is 1 in exact arithmetic (an order at grazing
// exit, an order in the plane of incidence) just past 1; it stands for the limit angle, not NaN.
double unit_clamped(double x) { return std::clamp(x, -1.0, 1.0); }

// The records of one project block, gathered so that the block goes out in one write: runs
// appending to the same project file at the same time never interleave their blocks, and a
// block that cannot be written whole is taken back, so that the next run's block follows a
// whole one.
class Block {
public:
    void formatted(std::string_view edit_list, std::initializer_list<OutValue> values) {
        bytes_ += with_line_end(format_record(edit_list, values));
    }
    void free(std::initializer_list<OutValue> values) { bytes_ += with_line_ends(free_format(values)); }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

// Polar angle against the side's wave number, and the azimuth of the tangential wave vector,
// which lies in 0..180 degrees whatever the sign of ky; an order along the normal has azimuth 0.
void direction_record(Block& block, double kx, double kt2, double k_side) {
    const double kt = std::sqrt(kt2);
    const double polar = degrees(std::asin(unit_clamped(kt / k_side)));
    const double azimuth = kt2 == 0.0 ? 0.0 : degrees(std::acos(unit_clamped(kx / kt)));
    block.free({polar, azimuth});
}

// EE, EM, ME, MM of order index i: TE rows 0..N-1, TM rows N..2N-1; column i0 is TE incidence.
void amplitude_records(Block& block, MatRef m, int n_orders, int i, int i0) {
    block.free({m(i, i0)});
    block.free({m(n_orders + i, i0)});
    block.free({m(i, n_orders + i0)});
    block.free({m(n_orders + i, n_orders + i0)});
}

// The view of a matrix that the writers only read.
MatRef read_view(const CMatrix& m) { return MatRef{const_cast<cplx*>(m.data.data()), m.rows, m.cols, m.rows}; }

bool names_a_file(std::string_view name) { return name.empty() || name[0] != '0'; }

}  // namespace

void write_matrix_file(std::string_view name, MatRef m, int n_fields, int iomin, int iomax, double lambda,
                       double perd, double theta_i, cplx n_sup, cplx n_sub) {
    std::optional<OutFile> file = open_output(matrix_unit, name, OpenMode::new_or_existing);
    if (!file) stop_output_open_failed();
    file->write_or_fatal("(I5)", {iomin});
    file->write_or_fatal("(I5)", {iomax});
    file->write_or_fatal("(F12.6)", {lambda});
    file->write_or_fatal("(F12.6)", {perd});
    file->write_or_fatal("(F12.6)", {degrees(theta_i)});
    file->print_or_fatal({n_sup});
    file->print_or_fatal({n_sub});
    std::string bytes;
    for (int j = 0; j < n_fields; ++j) {
        for (int k = 0; k < n_fields; ++k) {
            bytes += with_line_end(format_record(element_edits, {m(j, k)}));
            if (bytes.size() >= flush_bytes) {
                if (!file->write_rendered(bytes)) stop_output_write_failed();
                bytes.clear();
            }
        }
    }
    if (!file->write_rendered(bytes)) stop_output_write_failed();
    file->close();
}

void write_project_block(std::string_view fname_project, double param1, int iter, double lambda, double k_sup,
                         cplx k2_sup, cplx n_sub, cplx k2_sub, int iomin, int n_orders, const double* kx,
                         const double* kt2, const cplx* kz_sup, const cplx* kz_sub, int n_prop_sup,
                         int first_prop_sup, int n_prop_sub, int first_prop_sub, MatRef r, MatRef t) {
    std::optional<OutFile> file = open_output(project_unit, fname_project, OpenMode::new_or_existing_append);
    if (!file) stop_run(" Open error VexintPRoject (.VPR) File ", 750);
    const int i0 = -iomin;
    const double r0 = kz_sup[i0].real();
    const double k0 = 2.0 * pi / lambda;

    Block block;
    if (iter != 0) block.formatted("(F12.6)", {param1});
    block.free({k2_sup.real(), k2_sub.real()});

    block.formatted("('reflection')", {});
    block.formatted("(I5)", {n_prop_sup});
    for (int i = first_prop_sup; i < first_prop_sup + n_prop_sup; ++i) {
        block.free({iomin + i, kz_sup[i].real() / r0});
        direction_record(block, kx[i], kt2[i], k_sup);
        amplitude_records(block, r, n_orders, i, i0);
    }
    block.free({});

    // The third value is the TM counterpart of the second, with the factors of the TM
    // transmission efficiency.
    block.formatted("('transmission')", {});
    block.formatted("(I5)", {n_prop_sub});
    for (int i = first_prop_sub; i < first_prop_sub + n_prop_sub; ++i) {
        block.free({iomin + i, kz_sub[i].real() / r0, k2_sup.real() * (kz_sub[i] / k2_sub).real() / r0});
        direction_record(block, kx[i], kt2[i], n_sub.real() * k0);
        amplitude_records(block, t, n_orders, i, i0);
    }

    if (!file->write_block(block.bytes())) fatal_io(IoCondition::write_error, project_unit, file->name());
    file->close();
}

bool writes_whole_matrices(const OutputControl& out) {
    return names_a_file(out.fname_out_mat_r) || names_a_file(out.fname_out_mat_t) || out.project_flag;
}

void write_matrix_and_project_files(const OutputControl& out, const RunParams& run, const StackState& st, cplx n_sub,
                                    cplx k2_sub) {
    const MatRef r = read_view(st.bnd_matrix), t = read_view(st.trans_matrix);
    const int n_fields = st.n_fields();
    if (names_a_file(out.fname_out_mat_r))
        write_matrix_file(out.fname_out_mat_r, r, n_fields, run.iomin, run.iomax, run.lambda, run.perd, run.theta_i,
                          run.n_sup, n_sub);
    if (names_a_file(out.fname_out_mat_t))
        write_matrix_file(out.fname_out_mat_t, t, n_fields, run.iomin, run.iomax, run.lambda, run.perd, run.theta_i,
                          run.n_sup, n_sub);
    if (out.project_flag)
        write_project_block(out.fname_project, run.param1, run.iter, run.lambda, run.k_sup, run.k2_sup, n_sub, k2_sub,
                            run.iomin, st.n_orders, st.kx.data(), st.kt2.data(), st.kz_sup.data(), st.kz_sub.data(),
                            st.n_prop_sup, st.first_prop_sup, st.n_prop_sub, st.first_prop_sub, r, t);
}

}  // namespace vexint
