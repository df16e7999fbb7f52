#include "driver/materials.hpp"

#include <cmath>
#include <filesystem>

namespace vexint {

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
            return cplx(std::sqrt(0.5 * (e_re + m)), std::sqrt(0.5 * (m - e_re)));
        }
        case 6: {
            const double n = std::sqrt(1.0 + a / (1.0 + b / (l * l)));
            return cplx(n, c / (d * n * l + e / l + 1.0 / (l * l * l)));
        }
        default:
            return std::nullopt;
    }
}

cplx interpolate_rows(double lambda, double w0, cplx i0, double w1, cplx i1) {
    return ((lambda - w0) * i1 + (w1 - lambda) * i0) / (w1 - w0);
}

std::string table_file_path(std::string_view name) {
    std::string path(name);
    for (char& ch : path)
        if (ch == '\\') ch = '/';
    const auto last = path.rfind('/');
    if (last == std::string::npos || std::filesystem::exists(path)) return path;
    return "NKData/" + path.substr(last + 1);
}

}  // namespace vexint
