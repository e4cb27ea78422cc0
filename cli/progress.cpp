// Drawing the progress bar.
#include "cli/progress.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>

namespace icvconv {
namespace {

// Minimum gap between two redraws, in milliseconds.
constexpr int64_t kRedrawMs = 100;
constexpr int kBarWidth = 30;

int64_t now_ms() {
    timespec ts;
    // The monotonic clock is immune to changes of the system time, which could otherwise hold
    // redraws back.
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

void draw(const Progress &p) {
    const double mib = static_cast<double>(p.done) / (1024.0 * 1024.0);
    // With no total there is no ratio to show, and the divisions below would divide by zero.
    if (p.total == 0) {
        std::fprintf(stderr, "\r%.1f MiB read", mib);
        return;
    }
    // Input longer than the announced total must not push the percentage past 100; the MiB figure
    // still shows the real count.
    const uint64_t done = p.done < p.total ? p.done : p.total;
    // Rounds down: 50 of 60 bytes gives 1500 / 60 = 25 cells, 59 of 60 gives 29, so the bar fills
    // only at the total.
    const int filled = static_cast<int>(done * kBarWidth / p.total);
    char bar[kBarWidth + 1];
    for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kBarWidth] = '\0';
    std::fprintf(stderr, "\r[%s] %3d%%  %.1f/%.1f MiB", bar, static_cast<int>(done * 100 / p.total), mib,
                 static_cast<double>(p.total) / (1024.0 * 1024.0));
}

}  // namespace

Progress make_progress(bool asked, uint64_t total) {
    Progress p;
    p.enabled = asked && isatty(STDERR_FILENO) == 1;
    p.total = total;
    return p;
}

void progress_advance(Progress &p, uint64_t n) {
    if (!p.enabled) return;
    p.done += n;
    const int64_t t = now_ms();
    // The initial -1 lets the first call draw at once. A skipped redraw loses nothing, as the
    // bytes are already counted.
    if (p.last_draw_ms >= 0 && t - p.last_draw_ms < kRedrawMs) return;
    p.last_draw_ms = t;
    draw(p);
    p.drawn = true;
}

void progress_clear(Progress &p) {
    if (!p.drawn) return;
    std::fputs("\r\033[K", stderr);
    p.drawn = false;
}

}  // namespace icvconv
