// Helpers of the record-layer tests: a scratch directory, and catching the end of a run.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "driver/run_stop.hpp"

namespace vexint {

// A fresh directory for one test's files, removed with them at the end of the test.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = testing::TempDir() + "vexint_XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
        root_ = pattern;
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string path(std::string_view name) const { return (root_ / name).string(); }

    std::string put(std::string_view name, std::string_view content) const {
        std::ofstream(path(name), std::ios::binary) << content;
        return path(name);
    }

    std::string slurp(std::string_view name) const {
        std::ifstream in(path(name), std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::filesystem::path root_;
};

// Runs `body`, which must end the run; returns the status and what the console showed.
template <class Body>
std::pair<int, std::string> stopped(Body body) {
    testing::internal::CaptureStdout();
    int status = 0;
    try {
        body();
        ADD_FAILURE() << "the run was not stopped";
    } catch (const RunStop& stop) {
        status = stop.status;
    }
    return {status, testing::internal::GetCapturedStdout()};
}

}  // namespace vexint
