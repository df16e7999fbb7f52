// The README and the pages of docs/ as a user reads them: every shell block runs as written in a
// copy of the example folder its page names, with the built program first on the PATH, and
// every complete input file shown runs to its end in the example folder named beside it. The
// sweep recipes are checked for their results too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/program_run.hpp"
#include "tests/result_file_support.hpp"
#include "tests/test_support.hpp"

namespace vexint {
namespace {

namespace fs = std::filesystem;

const fs::path source_dir = fs::path(VEXINT_EXAMPLES) / "..";
const fs::path sweep_example = fs::path(VEXINT_EXAMPLES) / "wavelength_sweep";

// A fenced block of a page and the marker comment on the last line before it:
// "<!-- run in examples/FOLDER[: label] -->" before a shell block that the tests run,
// "<!-- file NAME: runs in examples/FOLDER -->" before a whole input file.
struct Block {
    std::string where;   // page and line, for messages
    std::string info;    // the fence's info string: sh, text
    std::string marker;  // the marker comment, or empty
    std::string text;
};

std::vector<fs::path> pages() {
    std::vector<fs::path> out{source_dir / "README.md"};
    for (const auto& entry : fs::directory_iterator(source_dir / "docs"))
        if (entry.path().extension() == ".md") out.push_back(entry.path());
    std::sort(out.begin() + 1, out.end());
    return out;
}

// The fenced blocks of a page; an indented code block, which would escape these checks, fails.
std::vector<Block> blocks_of(const fs::path& page) {
    std::ifstream in(page);
    std::vector<Block> out;
    std::string line, last, previous = "x";
    Block* open = nullptr;
    for (int number = 1; std::getline(in, line); ++number) {
        const std::string where = page.filename().string() + ":" + std::to_string(number);
        if (open != nullptr) {
            if (line.rfind("```", 0) == 0) {
                open = nullptr;
                last.clear();
            } else
                open->text += line + "\n";
        } else if (line.rfind("```", 0) == 0) {
            const bool marked = last.rfind("<!--", 0) == 0;
            out.push_back({where, line.substr(3), marked ? last : "", ""});
            open = &out.back();
        } else if (line.rfind("    ", 0) == 0 && previous.empty()) {
            ADD_FAILURE() << where << ": an indented code block; fence it so that the tests see it";
        }
        if (open == nullptr && !line.empty() && line.rfind("```", 0) != 0) last = line;
        previous = line;
    }
    EXPECT_EQ(open, nullptr) << page << ": a block is never closed";
    return out;
}

// "examples/FOLDER" of a marker, after `lead`.
std::string folder_of(const std::string& marker, std::string_view lead) {
    const std::size_t at = marker.find(lead);
    if (at == std::string::npos) return "";
    const std::size_t start = at + lead.size();
    const std::size_t end = marker.find_first_of(": ", start);
    return marker.substr(start, end - start);
}

bool is_run(const Block& b) { return b.marker.rfind("<!-- run in examples/", 0) == 0; }
bool is_file(const Block& b) { return b.marker.rfind("<!-- file ", 0) == 0; }

// A stand-in for Slurm's sbatch: every index of --array=FIRST-LAST, one after the other, each job
// in the current folder with its index in SLURM_ARRAY_TASK_ID, as the scheduler would start it.
constexpr std::string_view sbatch_stub =
    "#!/bin/sh\n"
    "range=${1#--array=}\n"
    "i=${range%-*}\n"
    "last=${range#*-}\n"
    "while [ \"$i\" -le \"$last\" ]; do\n"
    "  SLURM_ARRAY_TASK_ID=$i sh \"$2\" || echo \"job $i failed\" >&2\n"
    "  i=$((i + 1))\n"
    "done\n";

// Runs `script` with sh in `dir`, the program's directory and the scheduler stub first on the
// PATH; a sanitizer report gets a status of its own, as status 1 is a completed run. Standard
// output and error go to stdout.txt and stderr.txt of the directory.
class Shell {
public:
    Shell() {
        stub_.put("sbatch", sbatch_stub);
        fs::permissions(stub_.path("sbatch"), fs::perms::owner_all);
    }
    int run(const ScratchDir& dir, const std::string& script) const {
        dir.put("recipe.sh", script);
        const std::string bin_dir = fs::path(VEXINT_BINARY).parent_path().string();
        const std::string command = "cd '" + dir.path("") + "' && PATH='" + bin_dir + "':'" + stub_.path("") +
                                    "':\"$PATH\" ASAN_OPTIONS=\"${ASAN_OPTIONS:-exitcode=86}\" "
                                    "UBSAN_OPTIONS=\"${UBSAN_OPTIONS:-exitcode=86}\" sh recipe.sh </dev/null "
                                    ">stdout.txt 2>stderr.txt";
        const int status = std::system(command.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    ScratchDir stub_;
};

void copy_example(const ScratchDir& dir, const std::string& folder) {
    fs::copy(source_dir / folder, dir.path(""), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
}

TEST(DocsBlocksE2E, EveryShellBlockAndWholeFileIsMarked) {
    int runs = 0, files = 0;
    for (const fs::path& page : pages()) {
        for (const Block& b : blocks_of(page)) {
            if (b.info == "sh") {
                // The build's own commands, which run these tests, are the one exception.
                const bool build_only = b.text.rfind("make ", 0) == 0 && b.text.find("\nvexint") == std::string::npos;
                EXPECT_TRUE(is_run(b) || build_only) << b.where << ": a shell block without a run marker";
                EXPECT_FALSE(folder_of(b.marker, "run in ").empty() && !build_only) << b.where;
                runs += is_run(b);
            } else {
                EXPECT_EQ(b.info, "text") << b.where << ": fence with sh or text";
                EXPECT_FALSE(is_run(b)) << b.where << ": a run marker on a text block";
                files += is_file(b);
            }
        }
    }
    EXPECT_GE(runs, 5);
    EXPECT_GE(files, 8);
}

// Blocks of one page that name one folder share one copy of it and run in page order, as a
// reader would type them there.
TEST(DocsBlocksE2E, ShellBlocksRunAsWritten) {
    const Shell shell;
    for (const fs::path& page : pages()) {
        std::map<std::string, std::unique_ptr<ScratchDir>> copies;
        for (const Block& b : blocks_of(page)) {
            if (!is_run(b)) continue;
            const std::string folder = folder_of(b.marker, "run in ");
            std::unique_ptr<ScratchDir>& dir = copies[folder];
            if (!dir) {
                dir = std::make_unique<ScratchDir>();
                copy_example(*dir, folder);
            }
            EXPECT_EQ(shell.run(*dir, b.text), 0) << b.where << "\n" << b.text << dir->slurp("stderr.txt");
            EXPECT_EQ(dir->slurp("stderr.txt"), "") << b.where;
        }
    }
}

TEST(DocsBlocksE2E, WholeInputFilesRunToTheEnd) {
    for (const fs::path& page : pages()) {
        for (const Block& b : blocks_of(page)) {
            if (!is_file(b)) continue;
            const std::string name = b.marker.substr(10, b.marker.find(':') - 10);
            ScratchDir dir;
            copy_example(dir, folder_of(b.marker, "runs in "));
            dir.put(name, b.text);
            const Outcome o = run_program(dir.path(""), {});
            EXPECT_EQ(o.status, 1) << b.where << "\n" << o.out;
        }
    }
}

// The shell block of `page` (relative to the top of the tree) whose marker holds `label`.
std::string page_block(const std::string& page, std::string_view label) {
    for (const Block& b : blocks_of(source_dir / page))
        if (is_run(b) && b.marker.find(label) != std::string::npos) return b.text;
    ADD_FAILURE() << "no block \"" << label << "\" in " << page;
    return "";
}

std::vector<double> wavelengths() {
    std::ifstream in(sweep_example / "wavelengths.txt");
    std::vector<double> out;
    for (double v; in >> v;) out.push_back(v);
    return out;
}

std::vector<std::string> fields(const std::string& record) {
    std::istringstream in(record);
    std::vector<std::string> out;
    for (std::string f; in >> f;) out.push_back(f);
    return out;
}

long nm_of(const std::string& record) { return std::lround(1000.0 * std::strtod(record.c_str(), nullptr)); }

// Every wavelength of the sweep once, in any order: the first field of the data records.
void expect_each_point_once(const std::vector<std::string>& records, const std::string& name) {
    std::multiset<long> got;
    for (const std::string& r : records) got.insert(nm_of(r));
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

TEST(DocsBlocksE2E, OneMachineRecipeLeavesOneWholeLinePerPoint) {
    const Shell shell;
    const std::string recipe = page_block("README.md", "sweep on one machine");
    for (const Layout& layout : {Layout{"outctl_summary.txt", check_summary},
                                 Layout{"outctl_orders.txt", check_per_order_files}}) {
        SCOPED_TRACE(layout.outctl);
        ScratchDir dir;
        copy_example(dir, "examples/wavelength_sweep");
        use_layout(dir, layout.outctl);
        put_stale_results(dir);
        ASSERT_EQ(shell.run(dir, recipe), 0) << dir.slurp("stderr.txt");
        EXPECT_EQ(dir.slurp("stderr.txt"), "");
        layout.check(dir);
    }
}

// The job array started twice, as a user re-runs a sweep: the second start must not leave the
// first one's lines in the merge, which comes out in wavelength order.
TEST(DocsBlocksE2E, JobArrayPointsMergeIntoOneSummaryInWavelengthOrder) {
    const Shell shell;
    ScratchDir dir;
    copy_example(dir, "examples/wavelength_sweep");
    const std::string jobs = page_block("docs/sweeps.md", "job array");
    const std::string merge = page_block("docs/sweeps.md", "merging the points of a job array");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(shell.run(dir, jobs), 0) << dir.slurp("stderr.txt");
        EXPECT_EQ(dir.slurp("stderr.txt"), "");
        ASSERT_EQ(shell.run(dir, merge), 0) << dir.slurp("stderr.txt");
        check_summary(dir);
        for (const char* name : {"sweep1.txt", "energy_error1.txt"}) {
            std::vector<std::string> records = records_of(dir.slurp(name));
            if (name == std::string_view("sweep1.txt") && !records.empty()) records.erase(records.begin());
            std::vector<long> nm;
            for (const std::string& r : records) nm.push_back(nm_of(r));
            EXPECT_TRUE(std::is_sorted(nm.begin(), nm.end())) << name;
        }
    }
    EXPECT_TRUE(fs::exists(dir.path("point_job.sh")));
}

}  // namespace
}  // namespace vexint
