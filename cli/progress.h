// A progress bar on standard error for long inputs, drawn only when
// standard error is a terminal and at most a few times a second.
#pragma once

#include <cstdint>

namespace icvconv {

struct Progress {
    bool enabled = false;
    uint64_t total = 0;  // 0: unknown, only the bytes read are shown
    uint64_t done = 0;
    int64_t last_draw_ms = -1;
    bool drawn = false;  // a bar is on the screen
};

// Enabled when asked for and standard error is a terminal.
Progress make_progress(bool asked, uint64_t total);

// Counts n more bytes read and redraws when due.
void progress_advance(Progress &p, uint64_t n);

// Removes the bar, so that messages start on a clean line.
void progress_clear(Progress &p);

}  // namespace icvconv
