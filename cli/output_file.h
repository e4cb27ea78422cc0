// Where the converted bytes go: standard output or a named file, written
// with full-write loops so that nothing is lost to a short write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace icvconv {

// A named file is created or truncated only when its first byte is written,
// or at the close of a run that succeeded with no output: a run that fails
// before any output leaves an existing file as it was.
struct OutputFile {
    int fd = -1;        // -1 for a named file not opened yet
    std::string name;   // as shown in messages; the path of a named file
    bool owned = false; // a named file: opened here, closed here
    std::string error;  // the write failure, with the file's name
    uint64_t written = 0;  // the bytes the output took, those of a write cut short included
};

// Prepares standard output when path is empty or "-", else the named file without
// touching it. Refuses a path that names one of the inputs (truncating it
// would destroy the input before it is read) and one that cannot be opened
// for writing. Returns false with error set.
bool open_output(OutputFile &out, const std::string &path, const std::vector<std::string> &inputs,
                 std::string &error);

// Writes all size bytes, opening a named file first. Returns false with
// out.error set.
bool write_output(OutputFile &out, const unsigned char *data, size_t size);

// Closes a named output and reports a failed close (a deferred write error).
// succeeded: the run converted its whole input, so a file with no byte
// written is still created or truncated, empty.
bool close_output(OutputFile &out, bool succeeded);

}  // namespace icvconv
