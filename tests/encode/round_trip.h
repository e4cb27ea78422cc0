// The two lossless round trips, for the property test and the fuzz target:
//   - EUC-JP text to UTF-16LE or UTF-8 writing hex forms (the front end's
//     forward run), then back to EUC-JP text restoring them (the encode
//     frame over UTF-16LE_TO_eucJP): the text again, byte for byte;
//   - UTF-16LE to EUC-JP text writing hex forms, then forward restoring
//     them: the units again.
// Both hold for any input at all, a character cut by its end included:
// every conversion knows where the whole input ends.
// Each conversion is cut once, at `split`, and writes into rooms of a
// given size: the front end into its buffer of `room` bytes, the encode
// frame into rooms of kReverseRoomLess fewer (its least room at the front
// end's least). Inputs are drawn by a picker, pick(n) in [0, n), from a
// seeded generator or from a fuzzer's bytes.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "encode/encode_frame.h"
#include "eucjp/process_code.h"
#include "tests/encode/reverse_modules.h"
#include "wuk-iconv/icv_convert.h"

namespace round_trip {

inline constexpr uint32_t kHex = FLAG_ILLEGAL_REPLACE_HEX | FLAG_NON_IDENTICAL_REPLACE_HEX;
inline constexpr size_t kReverseRoomLess = 336 - encode::kLeastRoom;
inline constexpr uint32_t kRestore = FLAG_ILLEGAL_RESTORE_HEX | FLAG_NON_IDENTICAL_RESTORE_HEX;

// The cells of EUC-JP text, as the forward module maps them: where several
// decode to one character, the one chosen for it (code set 0, then 1, 2
// and 3, then the 8-bit values; within one the lowest), the others, and
// those it maps to no character.
struct Cells {
    std::vector<std::string> chosen[4];  // by code set; the 8-bit values with code set 0
    std::vector<std::string> unmapped;
    std::vector<std::pair<std::string, std::string>> duplicates;  // a cell not chosen, and the one chosen
};

inline Cells find_cells() {
    const icv_module &m = forward_module();
    icv_state *cd = m.open_attr(0, nullptr);
    // In the order of choice.
    struct Cell {
        int code_set;
        std::string text;
        uint32_t value;
    };
    std::vector<Cell> order;
    for (int b = 0; b < 0x80; ++b) order.push_back({0, std::string(1, static_cast<char>(b)), eucjp::build_value(0, static_cast<uint8_t>(b), 0)});
    for (int a = 0xA1; a <= 0xFE; ++a)
        for (int b = 0xA1; b <= 0xFE; ++b)
            order.push_back({1, std::string{static_cast<char>(a), static_cast<char>(b)},
                             eucjp::build_value(1, static_cast<uint8_t>(a), static_cast<uint8_t>(b))});
    for (int b = 0xA1; b <= 0xDF; ++b)
        order.push_back({2, std::string{'\x8E', static_cast<char>(b)}, eucjp::build_value(2, static_cast<uint8_t>(b), 0)});
    for (int a = 0xA1; a <= 0xFE; ++a)
        for (int b = 0xA1; b <= 0xFE; ++b)
            order.push_back({3, std::string{'\x8F', static_cast<char>(a), static_cast<char>(b)},
                             eucjp::build_value(3, static_cast<uint8_t>(a), static_cast<uint8_t>(b))});
    for (int b = 0x80; b < 0xA0; ++b)
        if (b != 0x8E && b != 0x8F) order.push_back({0, std::string(1, static_cast<char>(b)), eucjp::build_value(0, static_cast<uint8_t>(b), 0)});
    Cells cells;
    std::map<uint32_t, std::string> chosen;
    for (const Cell &c : order) {
        cd->non_identical_count = 0;
        unsigned char value[4], out[8];
        for (int k = 0; k < 4; ++k) value[k] = static_cast<unsigned char>(c.value >> (8 * k));
        char *in = reinterpret_cast<char *>(value), *o = reinterpret_cast<char *>(out);
        size_t inleft = 4, outleft = sizeof out;
        m.iconv(cd, &in, &inleft, &o, &outleft);
        if (cd->non_identical_count != 0 || outleft != sizeof out - 2) {
            cells.unmapped.push_back(c.text);
            continue;
        }
        const uint32_t u = uint32_t{out[0]} | uint32_t{out[1]} << 8;
        const auto [at, fresh] = chosen.emplace(u, c.text);
        if (fresh) cells.chosen[c.code_set].push_back(c.text);
        else cells.duplicates.push_back({c.text, at->second});
    }
    m.close(cd);
    return cells;
}

inline const Cells &cells() {
    static const Cells c = find_cells();
    return c;
}

// Random EUC-JP text: chosen cells of each code set, ASCII that spells
// hex form texts whole and cut, unmapped cells, invalid bytes, and, when
// `cut_tail`, a character cut by the end.
template <typename Pick>
std::string eucjp_sample(Pick &&pick, size_t pieces, bool cut_tail) {
    static const char *const kAscii[] = {"a", "I", "N", "L", "-", "4", "F", "IL--41", "NI--FF", "IL--4",
                                         "NI-", "IIL--0A", "NNI--A9", "IL--4f", "\n", "0"};
    static const char *const kInvalid[] = {"\xFF", "\xA0", "\xA4\x41", "\x8F\xA1\x41", "\x8E\xE0", "\x8E\x41"};
    const Cells &c = cells();
    std::string s;
    for (size_t p = 0; p < pieces; ++p) {
        switch (pick(8)) {
        case 0:
        case 1: s += kAscii[pick(std::size(kAscii))]; break;
        case 2: s += c.chosen[0][pick(c.chosen[0].size())]; break;
        case 3:
        case 4: s += c.chosen[1][pick(c.chosen[1].size())]; break;
        case 5: s += pick(2) ? c.chosen[2][pick(c.chosen[2].size())] : c.chosen[3][pick(c.chosen[3].size())]; break;
        case 6: s += c.unmapped[pick(c.unmapped.size())]; break;
        default: s += kInvalid[pick(std::size(kInvalid))]; break;
        }
    }
    if (cut_tail) s += pick(2) ? "\xA4" : "\x8F\xB0";
    return s;
}

// Random UTF-16LE: characters with cells, without (U+00A0, U+20B9F, an
// unassigned one), lone surrogates, form texts whole and cut, and, when
// `cut_tail`, an odd byte or a high surrogate at the end.
template <typename Pick>
std::string utf16_sample(Pick &&pick, size_t pieces, bool cut_tail) {
    static const char16_t *const kPieces[] = {u"a", u"I", u"N", u"IL--41", u"NI--FF", u"IL--4", u"NI-",
                                              u"IIL--0A", u"\u3042", u"\u4E9C", u"\uFF76", u"\u4E02",
                                              u"\u00A0", u"\u00A9", u"\U00020B9F", u"\u0378", u"\xD800",
                                              u"\xDC00", u"\xD83D\xD83D", u"\u0085", u"\u008E", u"\u2460", u"\uFFFD"};
    std::u16string units;
    for (size_t p = 0; p < pieces; ++p) {
        if (pick(4) == 0) {
            // Any unit at all.
            units.push_back(static_cast<char16_t>(pick(0x10000)));
        } else {
            units += kPieces[pick(std::size(kPieces))];
        }
    }
    std::string s;
    for (char16_t u : units) {
        s.push_back(static_cast<char>(u & 0xFF));
        s.push_back(static_cast<char>(u >> 8));
    }
    if (cut_tail) s += pick(2) ? std::string("\x41") : std::string("\x3D\xD8", 2);
    return s;
}

// The forward run over EUC-JP text: the front end, its input read in two
// parts cut at `split` and ending the whole input, into an output buffer
// of `room` bytes.
struct ForwardRun {
    std::string out;
    int outcome;  // enum icv_convert_outcome
    uint64_t error_offset;
};

struct SplitFeed {
    const std::string &input;
    size_t split;
    size_t pos = 0;
    std::string out{};
};

inline ssize_t read_split(void *context, unsigned char *buffer, size_t size) {
    SplitFeed &f = *static_cast<SplitFeed *>(context);
    const size_t end = f.pos < f.split ? f.split : f.input.size();
    const size_t n = std::min(size, end - f.pos);
    std::copy(f.input.data() + f.pos, f.input.data() + f.pos + n, buffer);
    f.pos += n;
    return static_cast<ssize_t>(n);
}

inline int write_split(void *context, const unsigned char *data, size_t size) {
    static_cast<SplitFeed *>(context)->out.append(reinterpret_cast<const char *>(data), size);
    return 0;
}

inline ForwardRun forward_run(const std::string &text, uint32_t flags, bool utf8, size_t split, size_t room) {
    icv_convert_options o;
    icv_convert_default_options(&o);
    o.input = ICV_CONVERT_EUCJP;
    o.flags = flags;
    o.output = utf8 ? ICV_CONVERT_UTF8 : ICV_CONVERT_UTF16LE;
    o.output_size = room;
    o.read_size = 64;
    o.input_ends = 1;
    SplitFeed feed{text, split};
    icv_convert_report report;
    icv_convert_stream(&forward_module(), &o, read_split, write_split, &feed, &report);
    return {feed.out, report.outcome, report.error_offset};
}

// The encode frame over the input in two calls cut at `split`, the second
// final and ending the input, each into rooms of `room` bytes.
inline FrameRun encode_split(Target t, uint32_t flags, encode::Source source, const std::string &input, size_t split,
                             size_t room) {
    const icv_module &m = reverse_module(t);
    icv_state *cd = m.open_attr(static_cast<int>(flags), nullptr);
    FrameRun r{"", encode::Stop::end, 0, 0, encode::kNoCharacter, 0};
    const auto *in = reinterpret_cast<const unsigned char *>(input.data());
    std::string buffer(room, '\0');
    size_t pos = 0;
    for (size_t end : {split, input.size()}) {
        const bool final = end == input.size();
        for (;;) {
            const encode::Encoded e = encode::encode_block(m, *cd, source, in + pos, end - pos, final,
                                                           reinterpret_cast<unsigned char *>(buffer.data()), room,
                                                           final);
            r.out.append(buffer.data(), e.produced);
            r.irreversible += e.irreversible;
            pos += e.consumed;
            r.consumed = pos;
            if (e.stop == encode::Stop::no_room && (e.consumed != 0 || e.produced != 0)) continue;
            if (e.stop != encode::Stop::end) {
                r.stop = e.stop;
                r.error_length = e.error_length;
                r.character = e.character;
                m.close(cd);
                return r;
            }
            break;
        }
    }
    m.close(cd);
    return r;
}

// A failed round trip's account, or empty.
inline std::string check_text_trip(const std::string &text, bool utf8, size_t split, size_t room) {
    const ForwardRun f = forward_run(text, kHex, utf8, std::min(split, text.size()), room);
    if (f.outcome != ICV_CONVERTED) return "the way there stopped at " + std::to_string(f.error_offset);
    const encode::Source source = utf8 ? encode::Source::utf8 : encode::Source::utf16le;
    const FrameRun back =
        encode_split(Target::text, kRestore, source, f.out, std::min(split, f.out.size()), room - kReverseRoomLess);
    if (back.stop != encode::Stop::end) return "the way back stopped at " + std::to_string(back.consumed);
    if (back.out != text) return "the way back gave other bytes";
    return "";
}

inline std::string check_units_trip(const std::string &utf16, size_t split, size_t room) {
    const FrameRun there = encode_split(Target::text, kHex, encode::Source::utf16le, utf16, std::min(split, utf16.size()),
                                        room - kReverseRoomLess);
    if (there.stop != encode::Stop::end) return "the way there stopped at " + std::to_string(there.consumed);
    const ForwardRun back = forward_run(there.out, kRestore, false, std::min(split, there.out.size()), room);
    if (back.outcome != ICV_CONVERTED) return "the way back stopped at " + std::to_string(back.error_offset);
    if (back.out != utf16) return "the way back gave other units";
    return "";
}

}  // namespace round_trip
