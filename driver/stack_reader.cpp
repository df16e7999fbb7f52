#include "driver/stack_reader.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/console.hpp"
#include "driver/files.hpp"
#include "driver/grating_step.hpp"
#include "driver/materials.hpp"
#include "driver/relief_checks.hpp"
#include "driver/run_limits.hpp"
#include "driver/run_stop.hpp"
#include "driver/segment_bounds.hpp"
#include "solver/kinematics.hpp"
#include "solver/relief.hpp"

namespace vexint {

namespace {

constexpr int sequence_unit = 21;
constexpr int profile_unit = 22;
constexpr std::size_t sequence_id_length = 20;

// The single-precision constant 1e-13, compared as the double it widens to.
constexpr double slant_threshold = static_cast<double>(1e-13f);

// Messages of a medium read with material_index: read failure, negative k, no index.
struct MediumMessages {
    std::string_view read_error;
    int read_status;
    std::string_view k_negative;
    int k_negative_status;
    std::string_view no_index;
};

constexpr MediumMessages substrate_medium{" read error: eps (stack, superstrate)", 17, " Error: Imag(n)<0 (sub/sup)", 16,
                                          " Error: no refractive index at lambda (stack, substrate)"};
constexpr MediumMessages layer_medium{" read error: eps (stack)", 27, " Error: Imag(n)<0 (stack)", 26,
                                      " Error: no refractive index at lambda (stack)"};
constexpr MediumMessages sample_medium{" read error: epsl (stack/RCWA)", 41, " Error: Imag(n)<0 (stack)", 26,
                                       " Error: no refractive index at lambda (stack)"};

// A zero k2 divides the TM admittance and the inverse-rule Toeplitz matrix; an overflowed one
// carries Inf into every order.
cplx usable_medium_k2(cplx k2) {
    if (!usable_k2(k2)) stop_run(" Error: refractive index out of range (stack)", status_bad_medium);
    return k2;
}

// A negative thickness turns the decaying phase factors of evanescent modes into growing ones,
// which the recursion cannot carry.
double usable_thickness(double thickness) {
    if (!(thickness >= 0.0 && std::isfinite(thickness)))
        stop_run(" Error: thickness must be a finite number >= 0 (stack)", status_bad_thickness);
    return thickness;
}

// The refractive index of a medium evaluated from its description.
cplx read_medium_index(Reader& source, const RunParams& run, const MediumMessages& m) {
    cplx n{};
    bool read_failed = false, k_negative = false, no_index = false;
    material_index(n, run.lambda, source, read_failed, k_negative, no_index);
    if (read_failed) stop_run(m.read_error, m.read_status);
    if (k_negative) stop_run(m.k_negative, m.k_negative_status);
    if (no_index) stop_run(m.no_index, status_no_index);
    return n;
}

// k0^2 n^2 of a medium evaluated from its description.
cplx read_medium_k2(Reader& source, const RunParams& run, const MediumMessages& m) {
    const cplx n = read_medium_index(source, run, m);
    return usable_medium_k2(run.k0_sq * (n * n));
}

// A medium of a surface-relief entry: a complex index written directly. -0.0 is no negative k.
cplx read_direct_k2(Reader& source, const RunParams& run) {
    cplx n{};
    source.read_or_stop(layer_medium.read_error, layer_medium.read_status, {&n});
    if (n.imag() < 0.0) stop_run(layer_medium.k_negative, layer_medium.k_negative_status);
    return usable_medium_k2(run.k0_sq * (n * n));
}

bool power_of_two(int n) { return n > 0 && (n & (n - 1)) == 0; }

// Where layer entries come from: the stack file, or the sequence file of the last include
// entry until its nseq entries are taken.
class LayerSource {
public:
    explicit LayerSource(Reader& stack) : stack_(stack) {}

    Reader& current() { return sequence_ ? *sequence_ : stack_; }
    Reader& stack() { return stack_; }
    bool in_sequence() const { return sequence_.has_value(); }
    double fak_thick() const { return fak_thick_; }

    // Counts the entry about to be read; the one after the sequence's last closes it.
    void count_entry() {
        if (sequence_ && ++seq_taken_ > nseq_) sequence_.reset();
        if (!sequence_) ++stack_entry_;
    }

    // The entry being read, counted in its own file: "entry 3 of stack.txt".
    std::string entry_name() const {
        return "entry " + std::to_string(sequence_ ? seq_taken_ : stack_entry_) + " of " +
               (sequence_ ? sequence_->name() : stack_.name());
    }

    void begin_sequence(Reader file, int nseq, double fak_thick) {
        sequence_.emplace(std::move(file));
        nseq_ = nseq;
        seq_taken_ = 0;
        fak_thick_ = fak_thick;
    }

private:
    Reader& stack_;
    std::optional<Reader> sequence_;
    int nseq_ = 0;
    int seq_taken_ = 0;
    std::int64_t stack_entry_ = 0;  // include entries count as one
    double fak_thick_ = 1.0;
};

// The layer loop's state: the source of entries and the per-entry arrays, sized by the
// largest entry so far and kept for the rest of the run.
class StackReading {
public:
    StackReading(const RunParams& run, Reader& stack, bool l_info, StackState& st)
        : run_(run), st_(st), src_(stack), trace_(console_trace(l_info)) {}

    SubstrateMedium substrate();
    void layers();
    void superstrate() {
        superstrate_step(st_, run_.phi_i, run_.k2_sup, run_.d_sup, trace_);
        checks_->superstrate(st_);
    }
    ReliefBalance relief_balance() const { return checks_->balance(); }

private:
    void homogeneous_entry();
    void relief_entry(int layer_type);
    void lamellar_entry();
    void profile_entry();
    int include_entry(int layer_type);
    // Sets thickness_ from the thickness line of a type-4 or type-5 entry; returns the slant.
    double thickness_line();
    void skip_records(std::int64_t count, std::string_view message, int status);

    // k2 of a medium that the stack uses, noted for the energy balance of a relief.
    cplx used(cplx k2) {
        if (checks_) checks_->uses(k2);
        return k2;
    }

    double scaled_thickness(double thickness) const {
        return src_.in_sequence() ? thickness * src_.fak_thick() : thickness;
    }

    const RunParams& run_;
    StackState& st_;
    LayerSource src_;
    StackTrace trace_;
    // Values that a slash or an empty value in their record leaves as the last entry set them:
    // `thickness_` holds d_sub until the first layer's thickness, `include_count_` is the count
    // of the last include of type 6 or 7.
    double thickness_ = 0.0;
    double x0_ = 0.0;
    double y0_ = 0.0;
    int ns_ = 0;
    int include_count_ = 0;
    std::optional<ReliefChecks> checks_;  // from the substrate on
    GratingWork grating_;
    std::vector<cplx> k2_samples_;
    std::vector<double> xs_lamellar_;
    std::vector<double> xs_profile_;
    std::vector<double> ys_profile_;
};

SubstrateMedium StackReading::substrate() {
    stack_orders(st_, run_.iomin, run_.k_grating, run_.kx0, run_.ky, run_.k2_sup, run_.k0);
    // Efficiencies are fluxes relative to the incident one, Re kz_sup of order 0.
    if (!(st_.kz_sup[static_cast<std::size_t>(-run_.iomin)].real() > 0.0))
        stop_run(" Error: incident wave does not propagate in the superstrate", status_no_incidence);
    Reader& stack = src_.stack();
    const cplx n_sub = read_medium_index(stack, run_, substrate_medium);
    const cplx k2_sub = usable_medium_k2(run_.k0_sq * (n_sub * n_sub));
    stack.read_or_stop(" read error: thickness (stack)", 28, {&thickness_});
    checks_.emplace(run_, k2_sub);
    stack_substrate(st_, k2_sub, thickness_, run_.phi_i, trace_);
    return {n_sub, k2_sub, {}};
}

void StackReading::layers() {
    // 64 bits: an include adds its nseq to the total, which 32 bits may not hold.
    std::int64_t total = run_.nlayer;
    std::int64_t e = 1;
    int layer_type = 0;
    while (e <= total) {
        src_.count_entry();
        src_.current().read_or_stop(" read error: type (stack)", 22, {&layer_type});
        if (layer_type >= 6 && layer_type <= 9) {
            // A new pass: the sequence's entries, then the stack's entries after the include.
            const int nseq = include_entry(layer_type);
            total = total + nseq - e;
            e = 1;
            continue;
        }
        switch (layer_type) {
            case 2:
            case 3: relief_entry(layer_type); break;
            case 4: lamellar_entry(); break;
            case 5: profile_entry(); break;
            default: homogeneous_entry(); break;
        }
        ++e;
    }
}

void StackReading::homogeneous_entry() {
    Reader& source = src_.current();
    const cplx k2_layer = used(read_medium_k2(source, run_, layer_medium));
    source.read_or_stop(" read error: thickness (stack)", 28, {&thickness_});
    thickness_ = usable_thickness(scaled_thickness(thickness_));
    checks_->homogeneous(k2_layer, thickness_);
    homogeneous_layer_step(st_, k2_layer, thickness_, trace_);
}

void StackReading::relief_entry(int layer_type) {
    Reader& source = src_.current();
    const cplx k2_1 = used(read_direct_k2(source, run_));
    const cplx k2_2 = used(read_direct_k2(source, run_));
    const bool polygon = layer_type == 2;
    xs_profile_.clear();
    ys_profile_.clear();
    if (polygon) {
        source.read_or_stop(" read error: ns (stack/RF)", 30, {&ns_});
        for (int i = 0; i < ns_; ++i) {
            double x = 0.0, y = 0.0;
            source.read_or_stop(" read error: xs,ys (stack/RF)", 31, {&x, &y});
            xs_profile_.push_back(x);
            ys_profile_.push_back(y);
        }
    } else {
        source.read_or_stop(" read error: x0 (stack/RF)", 33, {&x0_});
        source.read_or_stop(" read error: y0 (stack/RF)", 34, {&y0_});
    }
    // Fewer than two points describe no profile: the coupling would vanish and the stack
    // above the interface would be cut off.
    if (polygon && ns_ < 2) stop_run(" Error: ns < 2 (stack/RF)", status_relief_points);
    checks_->relief(st_, polygon, k2_1, k2_2, x0_, y0_, xs_profile_, ys_profile_);
    relief_interface_step(st_, polygon, k2_1, k2_2, run_.perd, x0_, y0_, xs_profile_.data(), ys_profile_.data(),
                          polygon ? ns_ : 0, run_.phi_i, trace_);
}

void StackReading::lamellar_entry() {
    Reader& source = src_.current();
    int ieps = 0;
    source.read_or_stop(" read error: ieps (stack/RCWA)", 40, {&ieps});
    if (ieps < 1) stop_run(" Error: ieps < 1 (stack/RCWA)", status_bad_ieps);
    // Grown record by record, so that a count far beyond the file's content costs nothing
    // before the end of the file stops the run.
    k2_samples_.clear();
    xs_lamellar_.clear();
    for (int l = 0; l < ieps; ++l) {
        k2_samples_.push_back(used(read_medium_k2(source, run_, sample_medium)));
        double xs = 0.0;
        source.read_or_stop(" read error: xs (stack/RCWA)", 42, {&xs});
        // Boundaries in a sequence file are fractions of the period.
        xs_lamellar_.push_back(src_.in_sequence() ? xs * run_.perd : xs);
    }
    check_segment_bounds(ieps, xs_lamellar_.data(), run_.perd, src_.entry_name());
    const double slant_angle = thickness_line();
    checks_->grating(thickness_);
    grating_layer_step(4, ieps, k2_samples_.data(), xs_lamellar_.data(), thickness_, slant_angle, run_.perd, st_,
                       grating_, trace_);
}

void StackReading::profile_entry() {
    std::string name(name_size, ' ');
    src_.current().read_or_stop(" read error: name of *.f1d file", 44, {&name});
    // Opened as an existing file: a missing profile must not leave an empty file behind.
    std::optional<Reader> profile = open_input(profile_unit, name, OpenMode::existing);
    if (!profile) stop_run(" open error: *.f1d file", 43);
    int ieps = 0;
    profile->read_or_stop(" read error: ieps (stack/RCWA)", 40, {&ieps});
    // The sampled route is a radix-2 transform whose bins must cover every order difference.
    if (!power_of_two(ieps) || ieps < st_.n_orders)
        stop_run(" Error: ieps of *.f1d file must be a power of 2 >= number of orders", status_bad_profile_ieps);
    k2_samples_.clear();
    for (int l = 0; l < ieps; ++l) k2_samples_.push_back(used(read_medium_k2(*profile, run_, sample_medium)));
    profile->close();
    const double slant_angle = thickness_line();
    checks_->grating(thickness_);
    grating_layer_step(5, ieps, k2_samples_.data(), nullptr, thickness_, slant_angle, run_.perd, st_, grating_,
                       trace_);
}

double StackReading::thickness_line() {
    Reader& source = src_.current();
    std::string text(name_size, ' ');
    const ReadResult r = source.read_record(text);
    if (r.end_of_file()) fatal_io(r.condition, source.unit(), source.name());
    // Never fall back on the previous layer's thickness.
    if (!r.ok()) stop_run(" read error: thickness line (stack/RCWA)", status_bad_thickness_line);
    double thickness = 0.0, slant_angle = 0.0;
    parse_thickness_line(text, source.name(), thickness, slant_angle);
    thickness_ = usable_thickness(scaled_thickness(thickness));
    return slant_angle;
}

void StackReading::skip_records(std::int64_t count, std::string_view message, int status) {
    for (std::int64_t i = 0; i < count; ++i) src_.stack().read_or_stop(message, status, {});
}

int StackReading::include_entry(int layer_type) {
    // The records of an include stand in the stack file; a sequence file holds only layers.
    if (src_.in_sequence())
        stop_run(" Error: layer types 6 to 9 are not allowed in a sequence file", status_include_in_sequence);
    Reader& stack = src_.stack();
    int model_type = 0, status = 0;
    cplx direct_index{};
    std::string table_name(name_size, ' ');
    std::array<double, 5> coefficients{};
    if (layer_type == 6) {
        read_material_spec(stack, model_type, direct_index, table_name, coefficients, status);
        if (status != 0) stop_run(" read error layer type 6: n_read", 61);
        read_material_spec(stack, model_type, direct_index, table_name, coefficients, status);
        if (status != 0) stop_run(" read error layer type 6: other", 62);
        stack.read_or_stop(" read error layer type 6: other", 62, {&include_count_});
        skip_records(std::int64_t{include_count_ > 0 ? include_count_ : 0} + 3, " read error layer type 6: other", 62);
    } else if (layer_type == 7) {
        read_material_spec(stack, model_type, direct_index, table_name, coefficients, status);
        if (status == 0) read_material_spec(stack, model_type, direct_index, table_name, coefficients, status);
        if (status != 0) stop_run(" read error layer type 7: n_read", 71);
        stack.read_or_stop(" read error layer type 7: other", 72, {&include_count_});
        // 64 bits: count + 4 must not overflow.
        skip_records(std::int64_t{include_count_} + 4, " read error layer type 7: other", 72);
    }
    std::string name(name_size, ' ');
    stack.read_or_stop(" read error: name of sequence", 80, {&name});
    // Left empty, the factor of the previous include stays (1 before the first).
    double fak_thick = src_.fak_thick();
    stack.read_or_stop(" read error: fak_thick", 81, {&fak_thick});

    std::optional<Reader> sequence = open_input(sequence_unit, name, OpenMode::existing);
    if (!sequence) stop_run(" open error sequence file", 82);
    std::string id(sequence_id_length, ' ');
    std::string expected = "1D_Stack_Sequence";
    expected.resize(sequence_id_length, ' ');
    if (!sequence->read_ok({&id}) || id != expected) stop_run(" read error seq: number of layers ", 83);
    int nseq = 0;
    sequence->read_or_stop(" read error seq: number of layers ", 83, {&nseq});
    if (nseq < 0) stop_run(" Error: nseq < 0 (sequence file)", status_bad_nseq);
    src_.begin_sequence(std::move(*sequence), nseq, fak_thick);
    return nseq;
}

}  // namespace

StackTrace console_trace(bool l_info) {
    StackTrace trace;
    if (l_info) trace.label = [](std::string_view label) { console_write("('" + std::string(label) + "',$)", {}); };
    trace.line = [](std::string_view line) { console_print({line}); };
    return trace;
}

SubstrateMedium read_stack(const RunParams& run, Reader& stack, bool l_info, StackState& st) {
    StackReading reading(run, stack, l_info, st);
    SubstrateMedium substrate = reading.substrate();
    reading.layers();
    reading.superstrate();
    substrate.relief = reading.relief_balance();
    return substrate;
}

void parse_thickness_line(const std::string& text, std::string_view file, double& thickness, double& slant_angle) {
    // No number can be read as NaN, so a NaN left behind means the value was left empty.
    double t = std::numeric_limits<double>::quiet_NaN();
    Reader(text, file).read_or_fatal({&t});
    if (std::isnan(t)) stop_run(" read error: thickness line (stack/RCWA)", status_bad_thickness_line);
    thickness = t;
    slant_angle = 0.0;
    const std::size_t blank = text.find(' ');
    // The angle is looked for only behind a first blank at 1-based position 3 or later.
    if (blank != std::string::npos && blank >= 2) {
        double a = 0.0;
        if (Reader(std::string_view(text).substr(blank), file).read({&a}).ok()) slant_angle = a;
    }
    if (std::fabs(slant_angle) < slant_threshold || std::fabs(slant_angle) > 90.0) slant_angle = 0.0;
}

}  // namespace vexint
