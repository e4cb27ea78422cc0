// The reverse modules and the forward one, loaded once through the
// stand-in host, and the encode frame run over a whole input in blocks.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

#include "encode/encode_frame.h"
#include "wuk-iconv/icv_host.h"

enum class Target { text, wchar };

inline const icv_module &load_once(const char *from, const char *to) {
    icv_module *m = new icv_module;
    char error[ICV_HOST_ERROR_MAX];
    if (icv_host_load(m, nullptr, from, to, error, sizeof error) != 0) {
        std::fprintf(stderr, "%s\n", error);
        std::abort();
    }
    return *m;
}

inline const icv_module &reverse_module(Target t) {
    static const icv_module &text = load_once(ICV_HOST_UTF16LE, ICV_HOST_EUCJP);
    static const icv_module &wchar = load_once(ICV_HOST_UTF16LE, ICV_HOST_EUCJP_WCHAR);
    return t == Target::text ? text : wchar;
}

inline const icv_module &forward_module() {
    static const icv_module &m = load_once(ICV_HOST_EUCJP_WCHAR, ICV_HOST_UTF16LE);
    return m;
}

struct FrameRun {
    std::string out;
    encode::Stop stop;
    size_t consumed;  // source bytes, up to the stop
    size_t error_length;
    uint32_t character;
    uint32_t irreversible;
};

// The input through the frame on one descriptor: blocks of at most `block`
// bytes, each with the rest held back before it, the last one final (and
// ending the input when `input_ends`), into output rooms of `room` bytes,
// as a caller that commits each call does.
inline FrameRun encode_run(Target t, uint32_t flags, encode::Source source, const std::string &input,
                           size_t block = SIZE_MAX, size_t room = 1 << 16, bool input_ends = false) {
    const icv_module &m = reverse_module(t);
    icv_state *cd = m.open_attr(static_cast<int>(flags), nullptr);
    FrameRun r{"", encode::Stop::end, 0, 0, encode::kNoCharacter, 0};
    const auto *in = reinterpret_cast<const unsigned char *>(input.data());
    size_t pos = 0, given = 0;
    std::string buffer(room, '\0');
    for (;;) {
        given = std::min(input.size(), given + std::min(block, input.size() - given));
        const bool final = given == input.size();
        const encode::Encoded e = encode::encode_block(m, *cd, source, in + pos, given - pos, final,
                                                       reinterpret_cast<unsigned char *>(buffer.data()), room,
                                                       input_ends);
        r.out.append(buffer.data(), e.produced);
        r.irreversible += e.irreversible;
        pos += e.consumed;
        r.consumed = pos;
        if (e.stop == encode::Stop::no_room) {
            // Stalled: not even one character fits the room.
            if (e.consumed == 0 && e.produced == 0) {
                r.stop = e.stop;
                break;
            }
            continue;
        }
        if (e.stop != encode::Stop::end) {
            r.stop = e.stop;
            r.error_length = e.error_length;
            r.character = e.character;
            break;
        }
        if (final && pos == input.size()) break;
        if (final) {  // a final call must take everything
            r.stop = encode::Stop::no_room;
            break;
        }
    }
    m.close(cd);
    return r;
}
