// A single regular input file read in place (pread at any offset), so that
// the host library's workers each read their own piece of it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "cli/input_chain.h"

namespace icvconv {

struct InPlaceInput {
    int fd = -1;
    bool standard = false;  // the file is standard input
    uint64_t base = 0;  // the file offset of the stream's first byte
    uint64_t size = 0;  // bytes from there to the end of the file by its size when opened: a hint
    uint64_t opened_size = 0;  // the file's size then
    std::mutex lock;    // guards error: reads come from several threads
    std::string error;  // the first read failure, with the file's name
};

// When the chain is one regular file (standard input too, from where it
// stands), opens it for reading in place and records it as the chain's file
// being read. False: the chain is to be read as a stream.
bool open_in_place(InputChain &chain, InPlaceInput &in);

// Reads up to size bytes at stream offset `offset`, before or past the
// size; thread-safe. Returns the count, 0 at the end, or -1 with in.error
// set (also when the file was cut short while read: it ends before the
// size it had when opened, and is smaller now).
ssize_t read_in_place(InPlaceInput &in, const InputChain &chain, uint64_t offset, unsigned char *buffer,
                      size_t size);

// Standard input read in place: leaves its offset behind what the run
// read (the report's input_read), as one worker reading it in order would.
void settle_in_place(InPlaceInput &in, uint64_t input_read);

}  // namespace icvconv
