// Material descriptions: a model type and its values, read one per record, evaluated at the
// run's wavelength to a complex refractive index n + ik.
#pragma once

#include <array>
#include <complex>
#include <optional>
#include <string>
#include <string_view>

namespace vexint {

using cplx = std::complex<double>;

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
