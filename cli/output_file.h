// Where the converted bytes go: standard output or a named file, written
// with full-write loops so that nothing is lost to a short write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace icvconv {

struct OutputFile {
    int fd = -1;
    std::string name;   // as shown in messages
    bool owned = false; // opened here, closed here
    std::string error;  // the write failure, with the file's name
};

// Opens path for writing (created or truncated), or standard output when path
// is empty. Refuses a path that names one of the inputs: truncating it would
// destroy the input before it is read. Returns false with error set.
bool open_output(OutputFile &out, const std::string &path, const std::vector<std::string> &inputs,
                 std::string &error);

// Writes all size bytes. Returns false with out.error set.
bool write_output(OutputFile &out, const unsigned char *data, size_t size);

// Closes a named output and reports a failed close (a deferred write error).
bool close_output(OutputFile &out);

}  // namespace icvconv
