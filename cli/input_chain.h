// The input of one run: the named files read one after the other as a
// single byte stream ("-" is standard input), with enough bookkeeping to
// name the file and the offset in it of any byte of the stream. A file that
// cannot be opened, or fails on its first read, is left out, as iconv(1)
// leaves it out: it has given the stream nothing.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace icvconv {

struct InputSpan {
    std::string name;   // as shown in messages
    uint64_t start;     // stream offset of the file's first byte
    std::string fault;  // set: the file was left out, and why, with its name
};

struct InputChain {
    std::vector<std::string> paths;  // in reading order
    size_t next = 0;                 // index of the next file to open
    int fd = -1;                     // the file being read, or -1
    std::vector<InputSpan> spans;    // the files reached so far, one per path
    bool read_any = false;           // the file being read has given bytes
    uint64_t offset = 0;             // bytes read so far
    uint64_t file_end = 0;           // set: the stream offset where the file being read ended when opened
    uint64_t opened_size = 0;        // a regular file: its size when opened
    std::string error;               // the read failure, with the file's name
    bool gather = false;             // a short read is a pause (for several workers): see read_input
};

// The name of a path in messages: "-" is "(standard input)".
std::string display_name(const std::string &path);

// An empty list means standard input.
InputChain make_input_chain(const std::vector<std::string> &paths);

// Checks up front that every named file exists, is readable and is not a
// directory, so that a bad name fails the run before any output (for the
// one-shot string mode, which converts all or nothing). Returns false with a
// message naming the file.
bool check_inputs(const std::vector<std::string> &paths, std::string &error);

// Whether an open file, whose size fstat reported as `opened_size` then,
// has since been cut short (a regular file whose size is now smaller). A
// file's size is only a hint of its length: one on proc, sysfs, binfmt_misc
// and their kin reports 0 or a page and makes its content when read, and
// one that grows while read is read on to its end.
bool cut_short(int fd, uint64_t opened_size);

// Reads up to size bytes of the stream, from one file. With `gather`, a
// short count means that the input paused (nothing more arrived within a
// millisecond, or 10 ms went by) or that the file ended. Each file is read
// until a read returns 0, whatever its size. Returns the count, 0 at the end of
// the last file, or -1 with chain.error set when a file fails after it gave
// bytes, or ends before the size it had when opened because it was cut
// short while read. Files left out are in chain.spans with their fault.
ssize_t read_input(InputChain &chain, unsigned char *buffer, size_t size);

// Closes the file being read, if any.
void close_input(InputChain &chain);

struct InputLocation {
    std::string name;
    uint64_t offset;  // in that file
};

// The file holding stream offset `offset`, and the offset in it. The offset
// must lie in a file already read.
InputLocation locate(const InputChain &chain, uint64_t offset);

// The total size of the named files when all are regular files, else 0.
uint64_t total_input_size(const std::vector<std::string> &paths);

}  // namespace icvconv
