// Names of files and the paths they stand for; opening files in the five modes, writing records
// to them, existence queries, removing stale files.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/file_unit.hpp"
#include "driver/format.hpp"
#include "driver/record_io.hpp"

namespace vexint {

// Names are blank-padded texts of this many characters.
inline constexpr std::size_t name_size = 260;

// Number of characters before the first double blank. The text is taken as followed by blanks,
// so a name that fills the text, or leaves a single blank at its end, has its full length.
int name_length(std::string_view name);

// The name proper: its first name_length characters.
std::string_view name_text(std::string_view name);

// The path that a blank-padded name stands for. The name ends at its first double blank (or
// at a single blank that ends the text), the rule of every name of the input files, quoted or
// not; files written on Windows use the backslash as folder separator, which becomes a slash.
std::string native_path(std::string_view name);

enum class OpenMode {
    read_shared,             // existing file, read only, shared for reading
    existing,                // existing file, from its first record
    existing_append,         // existing file, records written go after its last one
    new_or_existing,         // created when missing, emptied at the open
    new_or_existing_append,  // created when missing; records written go after its last one
};

// A file open for writing. Every call writes its records with one write(2), and the append
// modes open with O_APPEND, so runs appending to one file at the same time never split
// each other's records. A call that cannot write all its bytes (a full disk, a file-size
// limit) takes back the part of a record it wrote: the file ends with a whole record.
class OutFile : public FileUnit {
public:
    // `truncate`: the file is cut to nothing at the first write (a file opened as an existing
    // one only to be deleted is never emptied).
    OutFile(int unit, std::string name, int fd, bool truncate)
        : FileUnit(unit, std::move(name), fd), truncate_(truncate) {}

    // Formatted write under an edit list; false when the write fails.
    [[nodiscard]] bool write(std::string_view edit_list, std::initializer_list<OutValue> values);
    [[nodiscard]] bool write(std::string_view edit_list, std::span<const OutValue> values);

    // Free-format write; no values give one empty record.
    [[nodiscard]] bool print(std::initializer_list<OutValue> values);

    // Writes with no error path: a failure ends the run with the fatal report (38).
    void write_or_fatal(std::string_view edit_list, std::initializer_list<OutValue> values);
    void print_or_fatal(std::initializer_list<OutValue> values);

    // Records rendered beforehand, each with its line end (line_end.hpp), in one write: a long
    // run of records then costs one system call instead of one per record.
    [[nodiscard]] bool write_rendered(std::string_view bytes);

    // Records rendered beforehand that stand or fall together (a run's block of a file that
    // every run appends to): one write, and a failed one takes back every byte it wrote, so
    // that the file ends where the block began.
    [[nodiscard]] bool write_block(std::string_view bytes);

private:
    // `whole`: a failure takes back all of `bytes` written, not only a cut record.
    bool put(std::string_view bytes, bool whole = false);

    bool truncate_;
};

// Every name that is opened, queried or deleted is taken as `native_path` gives it.
// A missing file fails in the modes that need an existing one; the other modes create it.
// A reader of an append mode starts after the last record.
std::optional<Reader> open_input(int unit, std::string_view name, OpenMode mode);

// An open with no error path: a failure ends the run with the fatal report, "file not found"
// (29) for a missing file and "open failure" (36) for any other reason.
Reader open_input_or_fatal(int unit, std::string_view name, OpenMode mode);

// "new or existing" empties an existing file at the open, so that it then holds exactly the
// records written since the open, even when none is written.
std::optional<OutFile> open_output(int unit, std::string_view name, OpenMode mode);

bool file_exists(std::string_view name);

// True for a regular file (or a link to one) that holds no byte.
bool is_empty_file(std::string_view name);

// Removes a stale file of that name: a regular file, or a link to one. Anything else of that
// name (a named pipe, whose open would wait for a reader, a folder, a device) is left alone.
// False only when a regular file cannot be removed.
bool remove_stale_file(std::string_view name);

// The endings of the names in the folder of `name` that extend its last component: for the
// name "out/res" and the entries "resp01.ree" and "res.txt" of "out", "p01.ree" and ".txt".
// A missing folder holds none; nothing when the folder exists but cannot be read.
std::optional<std::vector<std::string>> name_endings(std::string_view name);

// Writes all of `bytes` to the descriptor, in one call unless the system takes fewer bytes or
// must wait (a descriptor set non-blocking). The number of bytes written: fewer when the write
// fails (a full disk, a file-size limit, a closed console).
std::size_t write_all(int fd, std::string_view bytes);

// The bytes of `bytes` behind its last line end, all of them when it holds none: the part of a
// line not finished.
std::size_t unfinished_line(std::string_view bytes);

// Takes the last `tail` bytes written through `fd` back off its file, so that a write that
// failed part way leaves no cut line. Only a regular file that ends where `fd` stands is cut:
// the bytes of another writer appending behind ours are kept, and a terminal or a pipe keeps
// what it got.
void take_back(int fd, std::size_t tail);

}  // namespace vexint
