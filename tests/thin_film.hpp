// The tests' reference for homogeneous stacks: a plane wave from the superstrate through
// homogeneous layers into the substrate, by the Airy recursion over the Fresnel coefficients
// of the interfaces (a bare interface when there is no layer).
//
// Media are given by their permittivity eps = n^2, from the superstrate down to the substrate.
// Amplitudes are those of the field normal to the plane of incidence: E for TE, H for TM, which
// is how the stack's TM components are normalised. Fields go as exp(i kz z - i omega t) with
// kz = sqrt(k0^2 eps - kt^2) on the principal branch (Im kz >= 0: absorption and evanescence
// decay away from each interface); the phases refer to the top and bottom interfaces.
#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace vexint::thin_film {

using cplx = std::complex<double>;

struct Amplitudes {
    cplx r, t;
};

// Normal component of the wave vector in a medium of permittivity eps (k0 = 2 pi / lambda,
// kt2 the square of the tangential wave number).
inline cplx kz(double k0, cplx eps, double kt2) { return std::sqrt(k0 * k0 * eps - kt2); }

// The quantity that the interfaces keep continuous together with the field: kz for TE, kz / eps
// for TM (normal flux Re(eta) |amplitude|^2 up to a common factor).
inline cplx admittance(double k0, cplx eps, double kt2, bool tm) {
    const cplx q = kz(k0, eps, kt2);
    return tm ? q / eps : q;
}

// Fresnel coefficients of the interface from a medium of admittance eta_a onto one of eta_b.
inline Amplitudes interface(cplx eta_a, cplx eta_b) {
    return {(eta_a - eta_b) / (eta_a + eta_b), 2.0 * eta_a / (eta_a + eta_b)};
}

// Amplitudes of the stack `eps` (superstrate, layers from the top down, substrate) with layer
// thicknesses `d` (from the top down, eps.size() - 2 of them).
inline Amplitudes amplitudes(const std::vector<cplx>& eps, const std::vector<double>& d, double k0, double kt2,
                             bool tm) {
    std::vector<cplx> eta;
    for (cplx e : eps) eta.push_back(admittance(k0, e, kt2, tm));
    const std::size_t last = eps.size() - 1;
    Amplitudes s = interface(eta[last - 1], eta[last]);
    // From the bottom up: the layer j (medium j, thickness d[j - 1]) below interface j - 1.
    for (std::size_t j = last - 1; j >= 1; --j) {
        const Amplitudes top = interface(eta[j - 1], eta[j]);
        const cplx e = std::exp(cplx(0.0, 1.0) * kz(k0, eps[j], kt2) * d[j - 1]);
        const cplx den = 1.0 + top.r * s.r * e * e;
        s = {(top.r + s.r * e * e) / den, top.t * s.t * e / den};
    }
    return s;
}

struct Powers {
    double r, t;
};

// Reflectance and transmittance: the normal energy fluxes of the reflected and the transmitted
// wave over that of the incident one (a lossless superstrate).
inline Powers powers(const std::vector<cplx>& eps, const std::vector<double>& d, double k0, double kt2, bool tm) {
    const Amplitudes a = amplitudes(eps, d, k0, kt2, tm);
    const double in = admittance(k0, eps.front(), kt2, tm).real();
    return {std::norm(a.r), std::norm(a.t) * admittance(k0, eps.back(), kt2, tm).real() / in};
}

}  // namespace vexint::thin_film
