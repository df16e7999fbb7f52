// Helpers of the result-file tests: records of a written file, a run under a file-size limit,
// and the reflection and transmission matrices of a plane interface.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <complex>
#include <csignal>
#include <filesystem>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "solver/matrix.hpp"
#include "tests/test_support.hpp"
#include "tests/thin_film.hpp"

namespace vexint {

// The records of a file; every record must end with CR LF.
inline std::vector<std::string> records_of(const std::string& bytes) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            ADD_FAILURE() << "record without line end: [" << bytes.substr(start) << "]";
            break;
        }
        out.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return out;
}

// The shipped lamellar grating, orders -10 to 10, with the output-control file `outctl`.
inline void put_grating_run_files(const ScratchDir& dir, const std::string& outctl) {
    dir.put("vexint.ctr", "input.txt\nstack.txt\noutctl.txt\n");
    dir.put("input.txt", "-10\n10\n30.0\n20.0\n0.6328\nT\nT\n");
    dir.put("stack.txt",
            "1D_Stack\n1.0\n1\n0\n(1.0,0.0)\n0.0\n0\n(1.5,0.0)\n0.0\n4\n2\n0\n(1.0,0.0)\n0.5\n0\n(1.5,0.0)\n1.0\n0.3\n");
    dir.put("outctl.txt", outctl);
}

// Output control: results to files (`lfout`) by `i_out` and `i_eff` for the window `window`
// (two lines), base name "res", reflection-matrix name `mat_r`, i_format 1, and a project file
// `project` unless it is empty; `l_info` adds the trace to the console.
inline std::string grating_outctl(bool lfout, int i_out, int i_eff, const std::string& window, const std::string& mat_r,
                                  const std::string& project, bool l_info = false) {
    return std::string(lfout ? "T" : "F") + "\n" + std::to_string(i_out) + (l_info ? "\nT" : "\nF") + "\nres\n" +
           std::to_string(i_eff) + "\nF\n" + window + "\n0\n0\n" + mat_r + "\n0\n0\n0\n1\n" +
           (project.empty() ? "F\n" : "T\n" + project + "\n");
}

// Makes a directory the current one for the life of the guard (the energy-balance file is
// written to the current directory).
class CurrentDir {
public:
    explicit CurrentDir(const std::string& dir) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir);
    }
    ~CurrentDir() {
        std::error_code ignored;
        std::filesystem::current_path(old_, ignored);
    }
    CurrentDir(const CurrentDir&) = delete;
    CurrentDir& operator=(const CurrentDir&) = delete;

private:
    std::filesystem::path old_;
};

// Runs `body`, which must end the run, in a child process whose files cannot grow beyond
// `limit` bytes, with SIGXFSZ ignored as the program's main sets it (runs of the program itself
// under a limit: file_size_limit_e2e_test.cpp); returns the status and the console output
// (kept in `console` of `dir`).
template <class Body>
std::pair<int, std::string> stopped_with_file_limit(const ScratchDir& dir, rlim_t limit, Body body) {
    const std::string console = dir.path("console.txt");
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (std::freopen(console.c_str(), "w", stdout) == nullptr) ::_exit(200);
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit lim{limit, limit};
        if (::setrlimit(RLIMIT_FSIZE, &lim) != 0) ::_exit(201);
        int status = 202;  // the run was not stopped
        try {
            body();
        } catch (const RunStop& stop) {
            status = stop.status;
        }
        std::fflush(stdout);
        ::_exit(status & 0xff);
    }
    int wstatus = 0;
    if (::waitpid(pid, &wstatus, 0) != pid || !WIFEXITED(wstatus)) {
        ADD_FAILURE() << "child did not end normally";
        return {-1, ""};
    }
    return {WEXITSTATUS(wstatus), dir.slurp("console.txt")};
}

// Reflection and transmission matrices (2N x 2N, TE/TM basis) of a plane interface between a
// superstrate with k2_1 and a substrate with k2_2: no order coupling, no TE/TM mixing. The TE
// amplitudes are those of the electric field, the TM amplitudes those of the magnetic field
// along the interface, which is how the stack's TM components are normalised.
struct PlaneInterface {
    CMatrix r, t;

    PlaneInterface(int n_orders, std::complex<double> k2_1, std::complex<double> k2_2,
                   const std::vector<std::complex<double>>& kz1, const std::vector<std::complex<double>>& kz2)
        : r(2 * n_orders, 2 * n_orders), t(2 * n_orders, 2 * n_orders) {
        for (int i = 0; i < n_orders; ++i) {
            const thin_film::Amplitudes te = thin_film::interface(kz1[i], kz2[i]);
            const thin_film::Amplitudes tm = thin_film::interface(kz1[i] / k2_1, kz2[i] / k2_2);
            r(i, i) = te.r;
            t(i, i) = te.t;
            r(n_orders + i, n_orders + i) = tm.r;
            t(n_orders + i, n_orders + i) = tm.t;
        }
    }
};

}  // namespace vexint
