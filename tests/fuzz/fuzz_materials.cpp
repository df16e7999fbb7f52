// Fuzz target: one material description evaluated by material_index, with the refractive-index
// table it may name; and the same description written by write_material_spec and read back.
//
// Input layout: files separated by lines "%%" (split_files), laid out in the scratch directory:
//   1. the wavelength line, read free-format (left out: 0.6); a wavelength the run start would
//      refuse (not a positive number) is passed over;
//   2. "material.txt", the description;
//   3. "table.nk", and 4. "NKData/table.nk", the table where a name with folders falls back to
//      (each absent when the input has no such part).
//
// Besides crashes, sanitizer reports and hangs, a finding is: a file left open, an index
// reported without a flag that is not finite, a negative-k flag on an index whose k is not
// below zero, or a description that reads back differently once written (model type, the
// values of its model within the 16 digits of a free-format real, the table name up to its
// first double blank).
#include <array>
#include <cfloat>
#include <cmath>
#include <complex>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "driver/files.hpp"
#include "driver/fp_mode.hpp"
#include "driver/materials.hpp"
#include "driver/run_stop.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace vexint::fuzz {
namespace {

constexpr int source_unit = 17;
constexpr int copy_unit = 18;

struct Description {
    int model_type = -99;
    cplx direct{-1.0, -1.0};
    std::string table_name = std::string(260, ' ');
    std::array<double, 5> coefficients{};
    int status = 0;
};

Description read_description(const char* name) {
    Description s;
    Reader file = open_input_or_fatal(source_unit, name, OpenMode::existing);
    read_material_spec(file, s.model_type, s.direct, s.table_name, s.coefficients, s.status);
    return s;
}

// Equal within the 16 significant digits of a free-format real. Values a free-format write
// does not give back (not finite, or rounding beyond the largest double) are not compared;
// denormals may read as zero under the run's denormals-are-zero mode.
bool same_value(double want, double have) {
    if (!std::isfinite(want) || std::fabs(want) >= 1.797693134862315e308) return true;
    if (std::fabs(want) < DBL_MIN) return std::fabs(have) < DBL_MIN;
    return have == want || std::fabs(have - want) <= 5.0000001e-15 * std::fabs(want);
}

std::string_view name_text(const std::string& name) {
    const std::string_view s(name);
    return s.substr(0, s.find("  "));
}

void check_round_trip() {
    const Description written = read_description("material.txt");
    if (written.status != 0) return;
    {
        std::optional<OutFile> out = open_output(copy_unit, "copy.txt", OpenMode::new_or_existing);
        check(out.has_value(), "cannot open copy.txt");
        int status = 0;
        write_material_spec(*out, written.model_type, written.direct, written.table_name, written.coefficients, status);
        check(status == 0, "write_material_spec failed");
        out->close();
    }
    const Description read = read_description("copy.txt");
    check(read.status == 0, "a written description does not read back");
    check(read.model_type == written.model_type, "the model type changed on the way through a file");
    const int count = coefficient_count(written.model_type);
    if (written.model_type == 1) {
        // A name with an apostrophe cannot stand in the apostrophes that the layout puts round it.
        const std::string before(name_text(written.table_name)), after(name_text(read.table_name));
        if (before.find('\'') == std::string::npos)
            check(after == before, "the table name [" + before + "] read back as [" + after + "]");
    } else if (count == 0) {
        const cplx a = written.direct, b = read.direct;
        check(same_value(a.real(), b.real()) && same_value(a.imag(), b.imag()),
              "the direct index changed on the way through a file");
    }
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i)
        check(same_value(written.coefficients[i], read.coefficients[i]),
              "coefficient " + std::to_string(i + 1) + " changed on the way through a file");
}

void material_case(std::string_view text) {
    if (names_system_files(text)) return;
    const InScratchDir in_scratch;
    const NoDescriptorLeak no_leak;
    set_flush_to_zero();  // as main runs
    const auto parts = split_files(text);
    double lambda = 0.6;
    try {
        (void)Reader(run_line(parts[0])).read({&lambda});
    } catch (const RunStop&) {
        return;  // a decimal comma: no wavelength to look up
    }
    if (!(lambda > 0.0 && std::isfinite(lambda))) return;
    std::filesystem::create_directory(scratch_dir() / "NKData");
    lay_out_files(parts, {"material.txt", "table.nk", "NKData/table.nk"});
    try {
        Reader source = open_input_or_fatal(source_unit, "material.txt", OpenMode::existing);
        const cplx before(-7.0, -7.0);
        cplx n = before;
        bool read_failed = true, k_negative = true, no_index = true;
        material_index(n, lambda, source, read_failed, k_negative, no_index);
        if (read_failed || no_index) {
            check(n == before, "an index was written on a failure");
        } else {
            check(std::isfinite(n.real()) && std::isfinite(n.imag()), "an index that is not finite was reported");
            check(!k_negative || n.imag() < 0.0, "negative k flagged on an index whose k is not below zero");
        }
    } catch (const RunStop&) {
        // A run stopped with its message and status: a normal outcome.
    }
    try {
        check_round_trip();
    } catch (const RunStop&) {
        // The description file ended before a value: nothing to write back.
    }
}

}  // namespace
}  // namespace vexint::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vexint::fuzz::material_case(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
