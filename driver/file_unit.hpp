// An open file under its unit number: the descriptor, and the unit and name that the
// record layer's fatal report shows.
#pragma once

#include <string>
#include <string_view>

namespace vexint {

class FileUnit {
public:
    FileUnit(int unit, std::string name, int fd) : unit_(unit), name_(std::move(name)), fd_(fd) {}
    FileUnit(FileUnit&& other) noexcept;
    FileUnit& operator=(FileUnit&& other) noexcept;
    FileUnit(const FileUnit&) = delete;
    FileUnit& operator=(const FileUnit&) = delete;
    ~FileUnit();

    int unit() const { return unit_; }
    const std::string& name() const { return name_; }
    bool is_open() const { return fd_ >= 0; }

    // Closing twice is harmless; false when the file system reports a failure.
    bool close();

    // Closes the file and removes it; false when it was not open or cannot be removed.
    bool close_delete();

protected:
    int descriptor() const { return fd_; }

private:
    int unit_;
    std::string name_;
    int fd_;
};

}  // namespace vexint
