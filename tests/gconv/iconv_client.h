// A client of glibc's iconv(3), the way programs use it: input handed over
// in pieces, the rest of a cut character kept for the next piece, output
// drained whenever it fills, the closing reset call at the end.
#pragma once

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>
#include <vector>

struct IconvRun {
    std::string out;
    int error = 0;         // errno of the failure that ended the run, 0 if none
    size_t position = 0;   // input bytes taken
    size_t irreversible = 0;
    bool opened = false;
    bool ignored = false;  // some call under //IGNORE reported EILSEQ and went on
};

// piece: input bytes made available per step (SIZE_MAX: all at once);
// room: the output buffer of each call.
inline IconvRun run_iconv(const char *to, const char *from, const std::string &input, size_t piece = SIZE_MAX,
                          size_t room = 4096) {
    IconvRun r;
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return r;
    r.opened = true;
    const bool ignoring = std::string(to).find("//IGNORE") != std::string::npos;
    size_t available = std::min(piece, input.size());
    size_t extra = 0;  // more room while a call makes no progress
    for (;;) {
        std::vector<char> buffer(room + extra);
        char *in = const_cast<char *>(input.data()) + r.position;
        size_t inleft = available - r.position;
        char *out = buffer.data();
        size_t outleft = buffer.size();
        const size_t n = iconv(cd, &in, &inleft, &out, &outleft);
        const int error = n == static_cast<size_t>(-1) ? errno : 0;
        const size_t taken = static_cast<size_t>(in - input.data()) - r.position;
        r.position += taken;
        r.out.append(buffer.data(), static_cast<size_t>(out - buffer.data()));
        if (n != static_cast<size_t>(-1)) r.irreversible += n;
        extra = taken == 0 && out == buffer.data() ? extra * 2 + 1 : 0;
        if (error == E2BIG) continue;
        if (error == EILSEQ && ignoring) {
            // As iconv -c: the input was skipped, go on with the rest.
            r.ignored = true;
            if (inleft > 0) continue;
            if (available < input.size()) {
                available = std::min(input.size(), available + piece);
                continue;
            }
        }
        if ((error == 0 || error == EINVAL) && available < input.size()) {
            available = std::min(input.size(), available + piece);
            continue;
        }
        r.error = error;
        break;
    }
    std::vector<char> buffer(room + 64);
    for (;;) {
        char *out = buffer.data();
        size_t outleft = buffer.size();
        const size_t n = iconv(cd, nullptr, nullptr, &out, &outleft);
        r.out.append(buffer.data(), static_cast<size_t>(out - buffer.data()));
        if (n != static_cast<size_t>(-1) || errno != E2BIG) break;
    }
    iconv_close(cd);
    return r;
}
