// Material descriptions: a model type and its values, read one per record, evaluated at the
// run's wavelength to a complex refractive index n + ik.
#pragma once

#include <array>
#include <complex>
#include <optional>
#include <string>
#include <string_view>

#include "driver/files.hpp"
#include "driver/record_io.hpp"

namespace vexint {

using cplx = std::complex<double>;

// Reads one material description from `source` (the open stack, sequence or profile file)
// and evaluates it at `lambda`. `result` is written only when the description yields an
// index. `read_failed`: a record of the description or of its table cannot be read, or the
// table cannot be opened; the routine then returns at once. `k_negative`: a directly given
// index has an imaginary part below zero (-0 does not count); the index is still returned.
// `no_index`: the description yields no finite index at `lambda` (model 5, a table that ends
// below it or begins above it, a formula that breaks down); `result` is left as it was.
// A file that ends before a value ends the run with the fatal report (24).
void material_index(cplx& result, double lambda, Reader& source, bool& read_failed, bool& k_negative,
                    bool& no_index);

// Reads one description without evaluating it. `table_name` (260 characters) is written for
// model 1, `direct_index` for the direct form, the first 4, 3, 3, 4 or 5 `coefficients` for
// models 2..6; the others are left as they were. `status`: 0, or -1 when a record cannot be
// read (reading stops there).
void read_material_spec(Reader& file, int& model_type, cplx& direct_index, std::string& table_name,
                        std::array<double, 5>& coefficients, int& status);

// Writes one description in the layout the two readers take, each item as its own record.
// `status`: 0, or -1 when a write fails (writing stops there).
void write_material_spec(OutFile& file, int model_type, cplx direct_index, std::string_view table_name,
                         const std::array<double, 5>& coefficients, int& status);

// Number of coefficients read for models 2..6; 0 for the others.
int coefficient_count(int model_type);

// Index of the dispersion formulas 2, 3, 4 and 6 at `lambda` (stack length unit).
// Model 5 and every other type yield none.
std::optional<cplx> dispersion_index(int model_type, const std::array<double, 5>& coef, double lambda);

// Linear interpolation of a table between the rows (w0, i0) and (w1, i1) with w0 < lambda < w1,
// applied to n and k alike.
cplx interpolate_rows(double lambda, double w0, cplx i0, double w1, cplx i1);

// Name under which a table file is opened. Names written on Windows use backslashes as folder
// separators; both kinds count here. A missing table given with folders is looked up by its
// last component in the folder "NKData" of the current directory; a bare name stays as it is.
std::string table_file_path(std::string_view name);

}  // namespace vexint
