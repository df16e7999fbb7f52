// Raw results of a run: the stack's reflection and transmission matrices, each in a file that
// every run rewrites, and one appended block of the project file with the propagating orders
// of both sides, their directions and amplitudes.
#pragma once

#include <string_view>

#include "driver/output_control.hpp"
#include "driver/run_start.hpp"
#include "solver/matrix.hpp"
#include "solver/recursion.hpp"

namespace vexint {

// Seven head records (iomin, iomax, lambda, perd, theta_i in degrees, n_sup, n_sub), then the
// n_fields x n_fields elements of `m` row by row, one per record. theta_i is in radians.
// An open failure ends the run with status 95, a failed element record with 96; the file then
// keeps the records written before.
void write_matrix_file(std::string_view name, MatRef m, int n_fields, int iomin, int iomax, double lambda,
                       double perd, double theta_i, cplx n_sup, cplx n_sub);

// Appends the run's block to the project file: param1 (only with a run index iter), the real
// parts of k2_sup and k2_sub, then per side the count of propagating orders and, for each,
// its normalised normal wave number(s), polar angle and azimuth in degrees and its four
// amplitudes (EE, EM, ME, MM) from r or t. kx, kt2, kz_sup and kz_sub hold n_orders elements;
// first_prop_sup and first_prop_sub are 0-based and read only when their count is not zero.
// The order range must hold order 0. An open failure ends the run with status 750.
void write_project_block(std::string_view fname_project, double param1, int iter, double lambda, double k_sup,
                         cplx k2_sup, cplx n_sub, cplx k2_sub, int iomin, int n_orders, const double* kx,
                         const double* kt2, const cplx* kz_sup, const cplx* kz_sub, int n_prop_sup,
                         int first_prop_sup, int n_prop_sub, int first_prop_sub, MatRef r, MatRef t);

// Whether the run writes R or T beyond their incident columns: a matrix file or the project
// block is asked for. Otherwise the recursion need form only those columns.
bool writes_whole_matrices(const OutputControl& out);

// The raw results of a run, after the recursion has reached the superstrate and before the
// result phase: the reflection-matrix file, the transmission-matrix file (each unless its name
// begins with the digit zero), then the project block when asked for. `st` holds the stack's
// matrices, the order wave vectors and the propagating orders of both sides; it is only read.
void write_matrix_and_project_files(const OutputControl& out, const RunParams& run, const StackState& st, cplx n_sub,
                                    cplx k2_sub);

}  // namespace vexint
