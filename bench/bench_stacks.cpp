#include "bench/bench_stacks.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>

#include "driver/grating_step.hpp"
#include "solver/constants.hpp"
#include "solver/stack.hpp"

namespace vexint::bench {

namespace {

const cplx air(1.0, 0.0), glass(1.5, 0.0), film(2.0, 0.0), silicon(3.88, 0.019), resist(1.6, 0.0);

// Lamellae of `ridge` over [0, fill) and air over the rest of the period.
BenchLayer lamellae(cplx ridge, double fill, double thickness, double slant_deg = 0.0) {
    return {{ridge, air}, {fill, 1.0}, thickness, slant_deg};
}

const std::vector<BenchStack>& stacks() {
    static const std::vector<BenchStack> all = {
        {"lamellar", 0.6328, 0.8, 30.0, 40.0, air, glass, 0.0, 0.0, {lamellae(silicon, 0.5, 0.25)}},
        // A five-step staircase on an anti-reflection film.
        {"film5",
         0.6328,
         0.8,
         30.0,
         40.0,
         air,
         glass,
         0.0,
         0.0,
         {{{film}, {}, 0.1, 0.0},
          lamellae(silicon, 0.9, 0.05),
          lamellae(silicon, 0.7, 0.05),
          lamellae(silicon, 0.5, 0.05),
          lamellae(silicon, 0.3, 0.05),
          lamellae(silicon, 0.1, 0.05)}},
        {"slanted", 0.6328, 0.8, 30.0, 40.0, air, glass, 0.0, 0.0, {lamellae(resist, 0.5, 0.4, 30.0)}},
    };
    return all;
}

cplx k2_of(double k0, cplx n) { return k0 * k0 * (n * n); }

std::string num(double x) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, x);
    return std::string(buf, r.ptr);
}

std::string num(int x) { return std::to_string(x); }

// A material description of the direct form: model type 0, then the index.
std::string material(cplx n) { return "0\n(" + num(n.real()) + "," + num(n.imag()) + ")\n"; }

bool write_file(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
    return static_cast<bool>(f);
}

}  // namespace

const BenchStack* find_stack(std::string_view name) {
    for (const BenchStack& s : stacks())
        if (s.name == name) return &s;
    return nullptr;
}

std::vector<std::string> stack_names() {
    std::vector<std::string> names;
    for (const BenchStack& s : stacks()) names.push_back(s.name);
    return names;
}

Footprint footprint(const BenchStack& s, int n_orders) {
    const StackState st(n_orders);
    Footprint f;
    for (const CMatrix* m : {&st.bnd_matrix, &st.trans_matrix, &st.blocks.w_plus, &st.blocks.w_minus,
                             &st.blocks.v_plus, &st.blocks.v_minus, &st.work.f, &st.work.g, &st.work1, &st.work2})
        f.arrays += m->data.size() * sizeof(cplx);
    for (const std::vector<cplx>* v : {&st.kz_sup, &st.kz_sub, &st.kz_layer, &st.gamma1, &st.gamma2})
        f.arrays += v->size() * sizeof(cplx);
    f.arrays += (st.kx.size() + st.kt2.size()) * sizeof(double) + st.order_index.size() * sizeof(int);
    const std::size_t n = static_cast<std::size_t>(n_orders), square = n * n * sizeof(cplx);
    bool grating = false, slanted = false;
    for (const BenchLayer& l : s.layers) {
        grating = grating || l.n.size() > 1;
        slanted = slanted || (l.n.size() > 1 && l.slant_deg != 0.0);
    }
    if (!grating) return f;
    f.arrays += 2 * square;
    // The transmission factors that wait for the superstrate, each 2N x 2N: the first grating
    // layer's top step, then two per layer above it, at most TransChain::max_held.
    int waiting = -1;
    for (const BenchLayer& l : s.layers)
        if (waiting >= 0 || l.n.size() > 1) waiting += 2;
    f.arrays += static_cast<std::size_t>(std::min(waiting, TransChain::max_held)) * 4 * square;
    // Upright: ZGEEVX's N^2 + 4N workspace with the eigenvalues; the inverse Toeplitz matrices,
    // the eigen-matrix and the two eigenvector sets lie in the link steps' work storage.
    f.eigen = square + 6 * n * sizeof(cplx);
    // Slanted: the 4N x 4N system, its eigenvectors and their reordered copy, the inverse
    // Toeplitz matrix, a 12N workspace and the eigenvalues.
    if (slanted) f.eigen = std::max(f.eigen, 49 * square + 16 * n * sizeof(cplx));
    return f;
}

double solve_in_memory(const BenchStack& s, int n_orders) {
    const int m = n_orders / 2;
    // The run start's wave numbers, formed in the same order as there.
    const double k0 = (pi + pi) / s.lambda;
    const double theta = radians(s.theta_deg), phi = radians(s.phi_deg);
    const double k_sup = s.n_sup.real() * k0;
    const cplx k2_sup = k2_of(k0, s.n_sup);
    const StackTrace quiet;
    StackState st(n_orders);
    st.full_matrices = false;  // as in a run that writes no matrix or project file
    GratingWork gw;
    stack_orders(st, -m, (pi + pi) / s.perd, (std::sin(theta) * k_sup) * std::cos(phi),
                 (std::sin(theta) * k_sup) * std::sin(phi), k2_sup, k0);
    stack_substrate(st, k2_of(k0, s.n_sub), s.d_sub, phi, quiet);
    for (const BenchLayer& l : s.layers) {
        if (l.n.size() == 1) {
            homogeneous_layer_step(st, k2_of(k0, l.n[0]), l.thickness, quiet);
            continue;
        }
        std::vector<cplx> k2;
        std::vector<double> xs;
        for (std::size_t i = 0; i < l.n.size(); ++i) {
            k2.push_back(k2_of(k0, l.n[i]));
            xs.push_back(l.xs[i] * s.perd);
        }
        grating_layer_step(4, static_cast<int>(k2.size()), k2.data(), xs.data(), l.thickness, l.slant_deg, s.perd, st,
                           gw, quiet);
    }
    superstrate_step(st, phi, k2_sup, s.d_sup, quiet);
    return std::norm(st.bnd_matrix(m, m));
}

bool write_run_files(const BenchStack& s, int n_orders, const std::string& dir, bool to_console) {
    const int m = n_orders / 2;
    std::string stack = "1D_Stack\n" + num(s.perd) + "\n" + num(static_cast<int>(s.layers.size())) + "\n" +
                        material(s.n_sup) + num(s.d_sup) + "\n" + material(s.n_sub) + num(s.d_sub) + "\n";
    for (const BenchLayer& l : s.layers) {
        if (l.n.size() == 1) {
            stack += "1\n" + material(l.n[0]) + num(l.thickness) + "\n";
            continue;
        }
        stack += "4\n" + num(static_cast<int>(l.n.size())) + "\n";
        for (std::size_t i = 0; i < l.n.size(); ++i) stack += material(l.n[i]) + num(l.xs[i] * s.perd) + "\n";
        // The thickness line: the slant angle, when there is one, after a blank.
        stack += num(l.thickness);
        if (l.slant_deg != 0.0) stack += ' ' + num(l.slant_deg);
        stack += '\n';
    }
    const std::string input = num(-m) + "\n" + num(m) + "\n" + num(s.theta_deg) + "\n" + num(s.phi_deg) + "\n" +
                              num(s.lambda) + "\nT\nT\n";
    // Results to files in the summary layout 0, or to the console with reflection and
    // transmission lines (layout 6); efficiencies of orders -1..1, no matrix or project files,
    // no trace.
    const std::string outctl = std::string(to_console ? "F\n6" : "T\n0") +
                               "\nF\nresults.txt\n0\nF\n-1\n1\n0\n0\n0\n0\n0\n0\n1\nF\n";
    return write_file(dir + "/vexint.ctr", "input.txt\nstack.txt\noutctl.txt\n") &&
           write_file(dir + "/input.txt", input) && write_file(dir + "/stack.txt", stack) &&
           write_file(dir + "/outctl.txt", outctl);
}

std::string run_arguments(const BenchStack& s) { return num(s.lambda) + " 0 0"; }

}  // namespace vexint::bench
