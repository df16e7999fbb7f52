// Pieces shared by the libFuzzer targets: a cursor over the fuzzer's bytes, variable lists of
// any length for the reader, the report of a finding, a per-process scratch directory for file
// inputs, and a quiet console.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>
#include <vector>

#include "driver/record_io.hpp"

namespace vexint::fuzz {

// Hands out the input's bytes from the front; an exhausted input gives zeros, so every input
// decodes to some case.
class FuzzBytes {
public:
    FuzzBytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    bool empty() const { return size_ == 0; }

    std::uint8_t byte() {
        if (size_ == 0) return 0;
        --size_;
        return *data_++;
    }

    template <class T>
    T raw() {
        unsigned char bytes[sizeof(T)] = {};
        for (unsigned char& b : bytes) b = byte();
        T value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }

    std::string_view take(std::size_t n) {
        n = std::min(n, size_);
        const std::string_view s(reinterpret_cast<const char*>(data_), n);
        data_ += n;
        size_ -= n;
        return s;
    }

    std::string_view rest() { return take(size_); }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// The read calls take an initializer list: this hands one the first n (at most max_list)
// variables of an array.
constexpr std::size_t max_list = 8;

template <class F, std::size_t... I>
auto with_list(F f, const InVar* v, std::index_sequence<I...>) {
    return f({v[I]...});
}

template <class F>
auto with_list(F f, const InVar* v, std::size_t n) {
    switch (n) {
        case 0: return f({});
        case 1: return with_list(f, v, std::make_index_sequence<1>{});
        case 2: return with_list(f, v, std::make_index_sequence<2>{});
        case 3: return with_list(f, v, std::make_index_sequence<3>{});
        case 4: return with_list(f, v, std::make_index_sequence<4>{});
        case 5: return with_list(f, v, std::make_index_sequence<5>{});
        case 6: return with_list(f, v, std::make_index_sequence<6>{});
        case 7: return with_list(f, v, std::make_index_sequence<7>{});
        default: return with_list(f, v, std::make_index_sequence<max_list>{});
    }
}

// A broken property is a finding like a crash: libFuzzer keeps the input that aborted.
[[noreturn]] inline void finding(const std::string& what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what.c_str());
    std::abort();
}

inline void check(bool ok, const std::string& what) {
    if (!ok) finding(what);
}


// A directory of this process for the files one input lays out; each fuzzing process has its
// own, so parallel workers never share a file. Removed at exit.
inline const std::filesystem::path& scratch_dir() {
    static const struct Dir {
        std::filesystem::path path;
        Dir() {
            std::string pattern = (std::filesystem::temp_directory_path() / "vexint_fuzz_XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr) finding("cannot make a scratch directory");
            path = pattern;
        }
        ~Dir() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    } dir;
    return dir.path;
}

// Writes `bytes` as the file `name` of the scratch directory and returns its path. A target over
// several files (a stack file with its sequence and profile files, a material description with
// its table) lays each of them out here under the name the first one refers to, and reads them
// inside an InScratchDir, so that relative names resolve there.
inline std::string scratch_file(std::string_view name, std::string_view bytes) {
    const std::string path = (scratch_dir() / name).string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) finding("cannot write the scratch file " + path);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0 || !written) finding("cannot write the scratch file " + path);
    return path;
}

// The scratch directory as the current one for the life of the object, so that relative names
// in an input's files resolve among the files laid out there. libFuzzer's own paths (corpus,
// artifacts) may be relative: the previous directory is restored before it sees them again.
class InScratchDir {
public:
    InScratchDir() : previous_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (previous_ < 0 || ::chdir(scratch_dir().c_str()) != 0) finding("cannot enter the scratch directory");
    }
    ~InScratchDir() {
        if (::fchdir(previous_) != 0) finding("cannot leave the scratch directory");
        ::close(previous_);
    }
    InScratchDir(const InScratchDir&) = delete;
    InScratchDir& operator=(const InScratchDir&) = delete;

private:
    int previous_;
};

// Checks at its end that a case closed every file it opened: the lowest free descriptor is
// the same as at its start. A run reads a file per profile entry, sequence and table lookup,
// so a leak would end a long stack with failed opens.
class NoDescriptorLeak {
public:
    NoDescriptorLeak() : lowest_(lowest_free()) {}
    ~NoDescriptorLeak() { check(lowest_free() == lowest_, "a file opened by the case was left open"); }
    NoDescriptorLeak(const NoDescriptorLeak&) = delete;
    NoDescriptorLeak& operator=(const NoDescriptorLeak&) = delete;

private:
    static int lowest_free() {
        const int fd = ::dup(STDERR_FILENO);
        if (fd >= 0) ::close(fd);
        return fd;
    }
    int lowest_;
};

// The files of one input, as text separated by lines "%%": each part keeps its own last line
// end. Text without a separator is a single part.
inline std::vector<std::string_view> split_files(std::string_view text) {
    std::vector<std::string_view> parts;
    constexpr std::string_view mark = "%%\n";
    std::size_t start = 0;
    for (std::size_t at = 0; (at = text.find(mark, at)) != std::string_view::npos; at += mark.size()) {
        if (at != 0 && text[at - 1] != '\n') continue;
        parts.push_back(text.substr(start, at - start));
        start = at + mark.size();
    }
    parts.push_back(text.substr(start));
    return parts;
}

// The line of values that opens an input, without its line end: a buffer read takes a line
// feed as part of its one record, where it would spoil the last value.
inline std::string_view run_line(std::string_view part) { return part.substr(0, part.find_first_of("\r\n")); }

// Lays out parts[1..] as the files `names` of the scratch directory; a name without its part
// is removed, so that no file of an earlier input stands in for it.
inline void lay_out_files(const std::vector<std::string_view>& parts, std::initializer_list<const char*> names) {
    std::size_t k = 1;
    for (const char* name : names) {
        if (k < parts.size()) {
            scratch_file(name, parts[k]);
        } else {
            std::error_code ignored;
            std::filesystem::remove(scratch_dir() / name, ignored);
        }
        ++k;
    }
}

// True when the text may name a device or kernel file (/dev/zero, /proc/self/fd/0, ...), with
// either folder separator: a reader would wait on it or never reach its end, which says
// nothing about the program. Such inputs are passed over.
inline bool names_system_files(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] != '/' && text[at] != '\\') continue;
        const std::string_view after = text.substr(at + 1);
        for (std::string_view root : {"dev", "proc", "sys", "run"})
            if (after.substr(0, root.size()) == root) return true;
    }
    return false;
}

}  // namespace vexint::fuzz

// Every target includes this header once. The run-stop and fatal reports go to standard output,
// which is silenced: libFuzzer reports on standard error. VEXINT_FUZZ_CONSOLE set in the
// environment keeps it, to see how far a replayed input gets.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::getenv("VEXINT_FUZZ_CONSOLE") != nullptr) return 0;
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
        ::dup2(null, STDOUT_FILENO);
        ::close(null);
    }
    return 0;
}
