/*
 * Opens, writes, trims and removes the files of numbered units through POSIX descriptors. Names
 * are cut at the first two consecutive blanks and given forward slashes before any system call
 * (native_path). open_descriptor picks the flags for each OpenMode and refuses what cannot be read
 * or written. OutFile::put sends each rendered record through write_all, and on a short write
 * take_back removes the part of the line that was cut, so the file ends on a whole line. The
 * console uses the same three helpers.
 */
#include "driver/files.hpp"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "driver/line_end.hpp"

namespace vexint {

namespace {

struct Opened {
    int fd = -1;
    IoCondition condition = IoCondition::none;
};

// A path with an embedded NUL cannot reach open(), so it is reported as not found without a system
// call.
Opened open_descriptor(const std::string& path, OpenMode mode, bool writing) {
    if (path.find('\0') != std::string::npos) return {-1, IoCondition::file_not_found};
    int flags = O_CLOEXEC;
    switch (mode) {
        case OpenMode::read_shared: flags |= O_RDONLY; break;
        case OpenMode::existing: flags |= writing ? O_WRONLY : O_RDONLY; break;
        case OpenMode::existing_append: flags |= writing ? O_WRONLY | O_APPEND : O_RDONLY; break;
        case OpenMode::new_or_existing: flags |= O_CREAT | (writing ? O_WRONLY | O_TRUNC : O_RDONLY); break;
        case OpenMode::new_or_existing_append:
            flags |= O_CREAT | (writing ? O_WRONLY | O_APPEND : O_RDONLY);
            break;
    }
    // An input that is no regular file could wait forever (a named pipe without a writer, on
    // which a blocking open already waits) or never end (a device): it is refused at open.
    if (!writing) flags |= O_NONBLOCK;
    int fd;
    do fd = ::open(path.c_str(), flags, 0666);
    while (fd < 0 && errno == EINTR);
    // Only ENOENT counts as file_not_found; permission and other errors become open_failure.
    if (fd < 0) return {-1, errno == ENOENT ? IoCondition::file_not_found : IoCondition::open_failure};
    struct stat st{};
    // A directory is refused for both directions; a writer may open a pipe or device, but a reader
    // only a regular file.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || (!writing && !S_ISREG(st.st_mode))) {
        ::close(fd);
        return {-1, IoCondition::open_failure};
    }
    // A reader of an append mode stands after the last record, as a writer would.
    if (!writing && (mode == OpenMode::existing_append || mode == OpenMode::new_or_existing_append))
        ::lseek(fd, 0, SEEK_END);
    return {fd, IoCondition::none};
}

}  // namespace

// The source is left at -1, so its destructor closes nothing.
FileUnit::FileUnit(FileUnit&& other) noexcept
    : unit_(other.unit_), name_(std::move(other.name_)), fd_(std::exchange(other.fd_, -1)) {}

FileUnit& FileUnit::operator=(FileUnit&& other) noexcept {
    if (this != &other) {
        // Any file this unit already holds is closed first, or its descriptor would leak.
        close();
        unit_ = other.unit_;
        name_ = std::move(other.name_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

FileUnit::~FileUnit() { close(); }

bool FileUnit::close() {
    if (fd_ < 0) return true;
    // Linux releases the descriptor even when close reports EINTR; it must not be retried.
    const bool ok = ::close(std::exchange(fd_, -1)) == 0 || errno == EINTR;
    return ok;
}

bool FileUnit::close_delete() {
    if (fd_ < 0) return false;
    const bool closed = close();
    // The unlink is attempted even when the close failed; either failure gives false.
    return ::unlink(name_.c_str()) == 0 && closed;
}

bool OutFile::put(std::string_view bytes, bool whole) {
    // A non-append file is emptied at the first put rather than at open, so an existing file
    // opened in existing mode keeps its content until something is written.
    if (truncate_) {
        if (::ftruncate(descriptor(), 0) != 0) return false;
        truncate_ = false;
    }
    const std::size_t written = write_all(descriptor(), bytes);
    if (written == bytes.size()) return true;
    const std::string_view cut = bytes.substr(0, written);
    // A block is taken back in full. A record keeps the whole lines already written and loses only
    // the bytes after the last CR LF.
    take_back(descriptor(), whole ? cut.size() : unfinished_line(cut));
    return false;
}

bool OutFile::write(std::string_view edit_list, std::initializer_list<OutValue> values) {
    return write(edit_list, std::span<const OutValue>(values.begin(), values.size()));
}

bool OutFile::write(std::string_view edit_list, std::span<const OutValue> values) {
    return put(with_line_end(format_record(edit_list, values)));
}

bool OutFile::print(std::initializer_list<OutValue> values) { return put(with_line_ends(free_format(values))); }

bool OutFile::write_rendered(std::string_view bytes) { return put(bytes); }

bool OutFile::write_block(std::string_view bytes) { return put(bytes, true); }

void OutFile::write_or_fatal(std::string_view edit_list, std::initializer_list<OutValue> values) {
    if (!write(edit_list, values)) fatal_io(IoCondition::write_error, unit(), name());
}

void OutFile::print_or_fatal(std::initializer_list<OutValue> values) {
    if (!print(values)) fatal_io(IoCondition::write_error, unit(), name());
}

std::optional<Reader> open_input(int unit, std::string_view name, OpenMode mode) {
    std::string path = native_path(name);
    const Opened opened = open_descriptor(path, mode, false);
    if (opened.fd < 0) return std::nullopt;
    return Reader(unit, std::move(path), opened.fd);
}

Reader open_input_or_fatal(int unit, std::string_view name, OpenMode mode) {
    std::string path = native_path(name);
    const Opened opened = open_descriptor(path, mode, false);
    if (opened.fd < 0) fatal_io(opened.condition, unit, path);
    return Reader(unit, std::move(path), opened.fd);
}

std::optional<OutFile> open_output(int unit, std::string_view name, OpenMode mode) {
    std::string path = native_path(name);
    const Opened opened = open_descriptor(path, mode, true);
    if (opened.fd < 0) return std::nullopt;
    // The last constructor argument is the pending truncation, so append modes never empty the
    // file.
    const bool append = mode == OpenMode::existing_append || mode == OpenMode::new_or_existing_append;
    return OutFile(unit, std::move(path), opened.fd, !append);
}

bool file_exists(std::string_view name) {
    const std::string path = native_path(name);
    struct stat st{};
    return path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0;
}

bool is_empty_file(std::string_view name) {
    const std::string path = native_path(name);
    struct stat st{};
    return path.find('\0') == std::string::npos && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_size == 0;
}

bool remove_stale_file(std::string_view name) {
    const std::string path = native_path(name);
    struct stat st{};
    // Nothing there, or something that is not a regular file, counts as nothing to remove.
    if (path.find('\0') != std::string::npos || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return true;
    // Another run of a sweep may have removed it meanwhile.
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

// Gives the suffixes of every entry in the folder whose name starts with the stem and is longer.
// For "run/res" and an entry "res_1.txt" that is "_1.txt". A missing folder gives an empty list;
// any other opendir failure gives nullopt.
std::optional<std::vector<std::string>> name_endings(std::string_view name) {
    const std::string path = native_path(name);
    std::vector<std::string> endings;
    if (path.find('\0') != std::string::npos) return endings;
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string_view stem = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        if (errno == ENOENT || errno == ENOTDIR) return endings;
        return std::nullopt;
    }
    for (const dirent* entry; (entry = ::readdir(dir)) != nullptr;) {
        const std::string_view entry_name(entry->d_name);
        if (entry_name.size() > stem.size() && entry_name.substr(0, stem.size()) == stem)
            endings.emplace_back(entry_name.substr(stem.size()));
    }
    ::closedir(dir);
    return endings;
}

// Returns the number of bytes written, which is short only when write returns 0 or an error other
// than EINTR or EAGAIN. On EAGAIN it waits for POLLOUT, so a non-blocking descriptor is also
// written in full.
std::size_t write_all(int fd, std::string_view bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        pollfd ready{fd, POLLOUT, 0};
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && (::poll(&ready, 1, -1) >= 0 || errno == EINTR))
            continue;
        break;
    }
    return written;
}

std::size_t unfinished_line(std::string_view bytes) {
    const std::size_t last_end = bytes.rfind("\r\n");
    // For "ab\r\ncd" the last CR LF is at 2, which gives 6 - 4 = 2. Without any CR LF the whole
    // view counts as unfinished.
    return last_end == std::string_view::npos ? bytes.size() : bytes.size() - (last_end + 2);
}

void take_back(int fd, std::size_t tail) {
    if (tail == 0) return;
    // The descriptor stands behind the bytes written, O_APPEND or not.
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    struct stat st{};
    // Trims only a regular file whose size still equals this descriptor's offset. If another
    // writer has appended since, nothing is cut.
    if (end < 0 || static_cast<std::size_t>(end) < tail || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size != end)
        return;
    const off_t cut = end - static_cast<off_t>(tail);
    if (::ftruncate(fd, cut) == 0) ::lseek(fd, cut, SEEK_SET);
}

// The name ends at the first two consecutive blanks or at the end; a single blank inside stays.
// For "a b  x" this gives 3, and for "abc " it gives 3, since the end of the view counts as a
// blank.
int name_length(std::string_view name) {
    const auto blank = [&](std::size_t i) { return i >= name.size() || name[i] == ' '; };
    std::size_t k = 0;
    while (!(blank(k) && blank(k + 1))) ++k;
    return static_cast<int>(k);
}

std::string_view name_text(std::string_view name) {
    return name.substr(0, static_cast<std::size_t>(name_length(name)));
}

std::string native_path(std::string_view name) {
    std::string path(name_text(name));
    for (char& ch : path)
        if (ch == '\\') ch = '/';
    return path;
}

}  // namespace vexint
