// The README's sweep recipes, taken from the README and run as written in a copy of
// examples/wavelength_sweep, with the built program first on the PATH as the README asks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/result_file_support.hpp"
#include "tests/test_support.hpp"

namespace vexint {
namespace {

namespace fs = std::filesystem;

const fs::path example_dir = fs::path(VEXINT_EXAMPLES) / "wavelength_sweep";

// The indented code block that follows the README line holding `marker`, without its indent.
std::string readme_block(std::string_view marker) {
    std::ifstream in(fs::path(VEXINT_EXAMPLES) / ".." / "README.md");
    std::string line, block;
    bool found = false;
    while (std::getline(in, line)) {
        if (!found) {
            found = line.find(marker) != std::string::npos;
            continue;
        }
        if (line.empty()) {
            if (block.empty()) continue;
            break;
        }
        if (line.rfind("    ", 0) != 0) break;
        block += line.substr(4) + "\n";
    }
    EXPECT_FALSE(block.empty()) << "no code block after \"" << marker << "\" in README.md";
    return block;
}

std::vector<double> wavelengths() {
    std::ifstream in(example_dir / "wavelengths.txt");
    std::vector<double> out;
    for (double v; in >> v;) out.push_back(v);
    return out;
}

// Runs `script` with sh in `dir`, the program's directory first on the PATH; a sanitizer report
// gets a status of its own, as status 1 is a completed run. Standard error is kept.
int run_script(const ScratchDir& dir, const std::string& script) {
    dir.put("recipe.sh", script);
    const std::string bin_dir = fs::path(VEXINT_BINARY).parent_path().string();
    const std::string command = "cd '" + dir.path("") + "' && PATH='" + bin_dir +
                                "':\"$PATH\" ASAN_OPTIONS=\"${ASAN_OPTIONS:-exitcode=86}\" "
                                "UBSAN_OPTIONS=\"${UBSAN_OPTIONS:-exitcode=86}\" sh recipe.sh </dev/null 2>stderr.txt";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> fields(const std::string& record) {
    std::istringstream in(record);
    std::vector<std::string> out;
    for (std::string f; in >> f;) out.push_back(f);
    return out;
}

// Every wavelength of the sweep once, in any order: the first field of the data records.
void expect_each_point_once(const std::vector<std::string>& records, const std::string& name) {
    std::multiset<long> got;
    for (const std::string& r : records) got.insert(std::lround(1000.0 * std::strtod(r.c_str(), nullptr)));
    std::multiset<long> want;
    for (double l : wavelengths()) want.insert(std::lround(1000.0 * l));
    EXPECT_EQ(got, want) << name;
}

// Summary file: one header, then per point one line of the zeroth order with its eight
// efficiencies, (G12.4,2X,I3,2X,8(F16.8,1X)) less the last blank.
void check_summary(const ScratchDir& dir) {
    const std::vector<std::string> records = records_of(dir.slurp("sweep1.txt"));
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].rfind("parameter    order", 0), 0u) << records[0];
    const std::vector<std::string> data(records.begin() + 1, records.end());
    for (const std::string& r : data) {
        EXPECT_EQ(r.size(), 12u + 2 + 3 + 2 + 8 * 17 - 1) << r;
        const std::vector<std::string> f = fields(r);
        ASSERT_EQ(f.size(), 10u) << r;
        EXPECT_EQ(f[1], "0");
        for (std::size_t k = 2; k < f.size(); ++k) {
            const double eff = std::strtod(f[k].c_str(), nullptr);
            EXPECT_TRUE(eff >= 0.0 && eff <= 1.0) << r;
        }
    }
    expect_each_point_once(data, "sweep1.txt");
    // A lossless grating: every point's reflected and transmitted power adds up to the incident.
    const std::vector<std::string> energy = records_of(dir.slurp("energy_error1.txt"));
    for (const std::string& r : energy) {
        const std::vector<std::string> f = fields(r);
        ASSERT_EQ(f.size(), 3u) << r;
        EXPECT_LT(std::abs(std::strtod(f[1].c_str(), nullptr)), 1e-7) << r;
        EXPECT_LT(std::abs(std::strtod(f[2].c_str(), nullptr)), 1e-7) << r;
    }
    expect_each_point_once(energy, "energy_error1.txt");
}

// Per-order files of orders -1 to 1, both sides: per point one line, (G12.4,2X,F15.8).
void check_per_order_files(const ScratchDir& dir) {
    for (const char* tag : {"m01", "000", "p01"}) {
        for (const char* ext : {".ree", ".rem", ".rme", ".rmm", ".tee", ".tem", ".tme", ".tmm"}) {
            const std::string name = std::string("sweep1.txt") + tag + ext;
            const std::vector<std::string> records = records_of(dir.slurp(name));
            for (const std::string& r : records) {
                EXPECT_EQ(r.size(), 12u + 2 + 15) << name << ": " << r;
                EXPECT_EQ(fields(r).size(), 2u) << name << ": " << r;
            }
            expect_each_point_once(records, name);
        }
    }
}

void use_layout(const ScratchDir& dir, const std::string& outctl) {
    dir.put("vexint.ctr", "input.txt\nstack.txt\n" + outctl + "\n");
}

void copy_example(const ScratchDir& dir) {
    fs::copy(example_dir, dir.path(""), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

struct Layout {
    const char* outctl;
    void (*check)(const ScratchDir&);
};

// Left over from an earlier sweep: the recipe must leave none of it in the new results.
void put_stale_results(const ScratchDir& dir) {
    dir.put("sweep1.txt", "parameter    order  stale header\r\n  0.5000  stale line\r\n");
    dir.put("energy_error1.txt", "  0.5000  stale line\r\n");
    dir.put("sweep1.txtp01.tee", "  0.5000  stale line\r\n");
}

TEST(ReadmeSweepE2E, OneMachineRecipeLeavesOneWholeLinePerPoint) {
    const std::string recipe = readme_block("<!-- sweep on one machine");
    for (const Layout& layout : {Layout{"outctl_summary.txt", check_summary},
                                 Layout{"outctl_orders.txt", check_per_order_files}}) {
        SCOPED_TRACE(layout.outctl);
        ScratchDir dir;
        copy_example(dir);
        use_layout(dir, layout.outctl);
        put_stale_results(dir);
        ASSERT_EQ(run_script(dir, recipe), 0) << dir.slurp("stderr.txt");
        EXPECT_EQ(dir.slurp("stderr.txt"), "");
        layout.check(dir);
    }
}

TEST(ReadmeSweepE2E, JobArrayPointsMergeIntoOneSummary) {
    ScratchDir dir;
    copy_example(dir);
    // The scheduler's part: every index of the array once, each job in the example folder.
    std::string jobs;
    for (std::size_t i = 1; i <= wavelengths().size(); ++i)
        jobs += "sh point_job.sh " + std::to_string(i) + " || echo \"job " + std::to_string(i) + " failed\" >&2\n";
    ASSERT_EQ(run_script(dir, jobs), 0);
    EXPECT_EQ(dir.slurp("stderr.txt"), "");
    ASSERT_EQ(run_script(dir, readme_block("<!-- merging the points of a job array")), 0)
        << dir.slurp("stderr.txt");
    check_summary(dir);
}

}  // namespace
}  // namespace vexint
