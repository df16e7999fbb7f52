/*
 * Reads a material description and evaluates it to a complex index n + ik at the wavelength. The
 * description is a model type followed by either a table name, a direct index or a set of
 * coefficients. material_index drives the work: read_material_spec fills the fields, and then
 * table_index scans a table file, dispersion_index evaluates a formula, or the direct index is
 * taken as it stands. write_material_spec emits the same items in the order the reader expects.
 * coefficient_count links each model type to how many coefficients both the reader and the writer
 * handle.
 */
#include "driver/materials.hpp"

#include <cmath>

#include "driver/files.hpp"

namespace vexint {

namespace {

constexpr int table_unit = 26;

// Reads the table named `name` up to the first row that reaches `lambda` and sets `index` when
// the wavelength lies within the rows. False when the file cannot be opened or a record of
// it cannot be read. Only the row before the current one is kept: the lookup needs no more.
bool table_index(std::string_view name, double lambda, std::optional<cplx>& index) {
    auto table = open_input(table_unit, table_file_path(name), OpenMode::existing);
    if (!table) return false;
    std::string title(260, ' ');
    int rows = 0;
    // The title record is read and discarded; only the row count after it is used.
    if (!table->read_ok({&title}) || !table->read_ok({&rows})) return false;
    double w_prev = 0.0;
    cplx i_prev;
    for (int i = 0; i < rows; ++i) {
        double w = 0.0, n = 0.0, k = 0.0;
        if (!table->read_ok({&w, &n, &k})) return false;
        w /= 1000.0;  // nm to micrometres
        // k is stored as its magnitude, so a negative k in a table is taken as absorption.
        const cplx row(n, std::abs(k));
        if (w > lambda) {
            // A first row already above the wavelength has nothing to interpolate with.
            if (i > 0) index = interpolate_rows(lambda, w_prev, i_prev, w, row);
            return true;
        }
        // An exact match takes the row as it is, with no interpolation.
        if (w == lambda) {
            index = row;
            return true;
        }
        w_prev = w;
        i_prev = row;
    }
    // Running out of rows below lambda still returns true with `index` empty, which the caller
    // reports as no_index.
    return true;
}

}  // namespace

void read_material_spec(Reader& file, int& model_type, cplx& direct_index, std::string& table_name,
                        std::array<double, 5>& coefficients, int& status) {
    status = 0;
    if (!file.read_ok({&model_type})) {
        status = -1;
        return;
    }
    const int count = coefficient_count(model_type);
    bool ok = true;
    // Model 1 has count 0, so after the name the coefficient loop reads nothing.
    if (model_type == 1)
        ok = file.read_ok({&table_name});
    else if (count == 0)
        ok = file.read_ok({&direct_index});
    // Each coefficient is its own record; the loop stops at the first failure and leaves the later
    // entries unchanged.
    for (int i = 0; ok && i < count; ++i) ok = file.read_ok({&coefficients[static_cast<std::size_t>(i)]});
    if (!ok) status = -1;
}

void write_material_spec(OutFile& file, int model_type, cplx direct_index, std::string_view table_name,
                         const std::array<double, 5>& coefficients, int& status) {
    status = 0;
    const int count = coefficient_count(model_type);
    bool ok = file.print({model_type});
    if (ok && model_type == 1)
        ok = file.write("('''',A,'''')", {name_text(table_name)});
    else if (ok && count == 0)
        ok = file.print({direct_index});
    for (int i = 0; ok && i < count; ++i) ok = file.print({coefficients[static_cast<std::size_t>(i)]});
    if (!ok) status = -1;
}

void material_index(cplx& result, double lambda, Reader& source, bool& read_failed, bool& k_negative,
                    bool& no_index) {
    read_failed = false;
    k_negative = false;
    no_index = false;
    int model_type = 0;
    cplx direct;
    std::string table_name(260, ' ');
    std::array<double, 5> coef{};
    int status = 0;
    read_material_spec(source, model_type, direct, table_name, coef, status);
    if (status != 0) {
        read_failed = true;
        return;
    }
    std::optional<cplx> index;
    if (model_type == 1) {
        if (!table_index(table_name, lambda, index)) {
            read_failed = true;
            return;
        }
    } else if (coefficient_count(model_type) > 0) {
        index = dispersion_index(model_type, coef, lambda);
    } else {
        index = direct;
        // -0.0 is not below zero, so it does not set the flag.
        k_negative = direct.imag() < 0.0;
    }
    // A formula that breaks down, e.g. model 4 with b = 0 making den zero, yields inf or NaN and
    // is reported here.
    if (!index || !std::isfinite(index->real()) || !std::isfinite(index->imag())) {
        no_index = true;
        return;
    }
    result = *index;
}

int coefficient_count(int model_type) {
    switch (model_type) {
        case 2: return 4;
        case 3: return 3;
        case 4: return 3;
        case 5: return 4;
        case 6: return 5;
        default: return 0;
    }
}

std::optional<cplx> dispersion_index(int model_type, const std::array<double, 5>& coef, double lambda) {
    const double a = coef[0], b = coef[1], c = coef[2], d = coef[3], e = coef[4];
    const double l = lambda;
    switch (model_type) {
        case 2: {
            // The factor 0.001 is the single-precision constant widened, as the tables were fitted.
            const double x = (l - d) * static_cast<double>(0.001f);
            const double u = x / (2.5 * x + 1.0);
            return cplx(u * (c * u + b) + a, 0.0);
        }
        case 3: {
            const double l2 = l * l;
            return cplx((c / (l2 * l2) + a) + b / l2, 0.0);
        }
        case 4: {
            const double l2 = l * l;
            const double den = b * b * (l2 + c * c);
            const double e_re = a - c * c * l2 / den;
            const double e_im = c * (l2 * l) / den;
            const double m = std::sqrt(e_re * e_re + e_im * e_im);
            // With m = |eps|, this gives n^2 - k^2 = e_re and nk = |e_im| / 2, with k never
            // negative.
            return cplx(std::sqrt(0.5 * (e_re + m)), std::sqrt(0.5 * (m - e_re)));
        }
        case 6: {
            // A negative radicand yields NaN, which material_index reports as no_index.
            const double n = std::sqrt(1.0 + a / (1.0 + b / (l * l)));
            return cplx(n, c / (d * n * l + e / l + 1.0 / (l * l * l)));
        }
        default:
            return std::nullopt;
    }
}

cplx interpolate_rows(double lambda, double w0, cplx i0, double w1, cplx i1) {
    // Each row's weight is the distance to the other row, so lambda = w0 gives i0 exactly.
    return ((lambda - w0) * i1 + (w1 - lambda) * i0) / (w1 - w0);
}

std::string table_file_path(std::string_view name) {
    const std::string path = native_path(name);
    const auto last = path.rfind('/');
    if (last == std::string::npos || file_exists(path)) return path;
    // For example, a missing "tables/gold.nk" is opened as "NKData/gold.nk".
    return "NKData/" + path.substr(last + 1);
}

}  // namespace vexint
