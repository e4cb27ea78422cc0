// The block front end (icv_convert_stream) on the module loaded as a host
// loads it, checked three ways:
//   - each variant of the block decoder this CPU runs against the splitter
//     eucjp_next_char and the module's __get_eucwchar, character by
//     character, with a fuzzed room;
//   - a streaming run of EUC-JP text against a plain per-character
//     reference: each character built alone, each invalid byte handed to
//     __icv_illegal, each stretch between faults converted by one
//     _icv_iconv call, the tail to __icv_invalid;
//   - the run with fuzzed read, block and output sizes against the same
//     run reading the whole input at once (text or process code, streaming
//     or string mode), so that no character, hex form or tail depends on
//     where a block ends;
//   - the same run on several workers, with pieces of a few bytes, against
//     the run on one, in every respect;
//   - unless restoring (refused there), both runs to UTF-8 against the
//     UTF-8 of the one-worker run's UTF-16LE units, with the same report
//     but for bytes_written, which counts the UTF-8 bytes.
//
// Input: u32 flags, u8 mode (bit 0 process code, bit 1 string mode),
// u8 read size, u16 block size, u16 output size, u8 decoder room, then the
// input.
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/byte_reader.h"
#include "eucjp/call_rules.h"
#include "wuk-iconv/eucjp_text.h"
#include "wuk-iconv/icv_convert.h"
#include "wuk-iconv/icv_host.h"
#include "front/parallel_convert.h"
#include "fuzz/require.h"
#include "eucjp/text_decoder.h"
#include "wuk-iconv/wuk_iconv.h"

namespace {

using namespace fuzz;

constexpr size_t kMaxInput = 4096;
constexpr uint32_t kFlagBits = FLAG_KEEP_NUL | FLAG_REPLACE_INVALID | FLAG_ILLEGAL_DISCARD | FLAG_ILLEGAL_REPLACE_HEX |
                               FLAG_ILLEGAL_RESTORE_HEX | FLAG_NON_IDENTICAL_DISCARD | FLAG_NON_IDENTICAL_REPLACE_HEX |
                               FLAG_NON_IDENTICAL_RESTORE_HEX | FLAG_NON_IDENTICAL_TRANSLITERATE;

using Builder = wchar_t (*)(int, uint8_t, uint8_t);
using Illegal = int (*)(const unsigned char **, size_t *, unsigned char **, size_t *, icv_state *, int);
using Invalid = int (*)(const unsigned char **, unsigned char **, size_t *, icv_state *);

struct Loaded {
    icv_module module;
    Builder get;
    Illegal illegal;
    Invalid invalid;
};

const Loaded &loaded() {
    static const Loaded l = [] {
        Loaded x{};
        char error[ICV_HOST_ERROR_MAX];
        require(icv_host_load(&x.module, WUK_MODULE_BUILD_DIR, "wchar_t-eucJP", "UTF-16LE", error, sizeof error) == 0,
                "the module loads");
        x.get = reinterpret_cast<Builder>(icv_host_symbol(&x.module, "__get_eucwchar"));
        x.illegal = reinterpret_cast<Illegal>(icv_host_symbol(&x.module, "__icv_illegal"));
        x.invalid = reinterpret_cast<Invalid>(icv_host_symbol(&x.module, "__icv_invalid"));
        require(x.get && x.illegal && x.invalid, "the module exports its helpers");
        return x;
    }();
    return l;
}

struct Run {
    std::string out;
    icv_convert_report report;
};

struct Feed {
    const Bytes &input;
    size_t piece;
    size_t pos = 0;
    std::string out;
};

// piece: 0 runs icv_convert_stream, else the parallel engine with pieces
// of at most that many bytes, the input read in place when in_place.
Run convert(const Bytes &input, const icv_convert_options &options, size_t piece = 0, bool in_place = false) {
    Feed feed{input, options.read_size ? options.read_size : input.size() + 1, 0, {}};
    const icv_read_fn read = [](void *context, unsigned char *buffer, size_t size) -> ssize_t {
        Feed &f = *static_cast<Feed *>(context);
        size_t n = f.input.size() - f.pos;
        if (n > size) n = size;
        if (n > f.piece) n = f.piece;
        if (n > 0) std::memcpy(buffer, f.input.data() + f.pos, n);
        f.pos += n;
        return static_cast<ssize_t>(n);
    };
    const icv_write_fn write = [](void *context, const unsigned char *data, size_t size) {
        static_cast<Feed *>(context)->out.append(reinterpret_cast<const char *>(data), size);
        return 0;
    };
    icv_convert_options o = options;
    if (in_place) {
        o.read_at = [](void *context, uint64_t offset, unsigned char *buffer, size_t size) -> ssize_t {
            const Feed &f = *static_cast<const Feed *>(context);
            if (offset >= f.input.size()) return 0;
            size_t n = f.input.size() - static_cast<size_t>(offset);
            if (n > size) n = size;
            if (n > f.piece) n = f.piece;
            std::memcpy(buffer, f.input.data() + offset, n);
            return static_cast<ssize_t>(n);
        };
        o.input_size = input.size();
    }
    Run r;
    if (piece != 0) icv_front::convert_in_parallel(loaded().module, o, read, write, &feed, r.report, piece);
    else icv_convert_stream(&loaded().module, &o, read, write, &feed, &r.report);
    r.out = feed.out;
    return r;
}

void check_decoder(eucjp::TextDecoder decode, const Bytes &text, size_t room) {
    std::vector<unsigned char> out(4 * room);
    const eucjp::Decoded d = decode(text.data(), text.size(), out.data(), room);
    size_t pos = 0, k = 0;
    eucjp::Stop stop = eucjp::Stop::end;
    while (pos < text.size()) {
        if (k == room) {
            stop = eucjp::Stop::full;
            break;
        }
        eucjp_char c;
        const int n = eucjp_next_char(text.data() + pos, text.size() - pos, &c);
        if (n <= 0) {
            stop = n == EUCJP_NEED_MORE ? eucjp::Stop::need_more : eucjp::Stop::invalid;
            break;
        }
        require(k < d.produced, "the decoder builds every character the splitter finds");
        uint32_t v;
        std::memcpy(&v, out.data() + 4 * k, 4);
        require(v == static_cast<uint32_t>(loaded().get(c.code_set, c.first, c.second)),
                "the decoder builds the value __get_eucwchar builds");
        ++k;
        pos += static_cast<size_t>(n);
    }
    require(d.produced == k && d.consumed == pos && d.stop == stop, "the decoder stops where the splitter stops");
}

// One _icv_iconv call over the values gathered, with room for anything.
bool convert_values(icv_state *cd, std::vector<uint32_t> &values, std::string &out) {
    if (values.empty()) return true;
    std::vector<char> buffer(48 * values.size() + 64);
    char *in = reinterpret_cast<char *>(values.data());
    size_t inleft = 4 * values.size();
    char *o = buffer.data();
    size_t outleft = buffer.size();
    const size_t r = loaded().module.iconv(cd, &in, &inleft, &o, &outleft);
    out.append(buffer.data(), o);
    values.clear();
    return r != static_cast<size_t>(-1);
}

// The plain path for streaming EUC-JP text. Returns the outcome; `at` is
// the offset of a conversion error.
int reference_text(const Bytes &text, uint32_t flags, std::string &out, uint64_t &at) {
    const Loaded &l = loaded();
    icv_state *cd = l.module.open_attr(static_cast<int>(flags), nullptr);
    require(cd != ICV_OPEN_FAILED, "a descriptor opens");
    std::vector<uint32_t> values;
    int outcome = ICV_CONVERTED;
    size_t pos = 0;
    unsigned char room[64];
    // Under flags that write forms and restore none, the letter of a whole
    // form text is written as its own form, so that restoring gives it back.
    const bool escaping = (flags & FLAG_MASK_RESTORE) == 0 && wuk::writes_hex_forms(flags);
    auto byte_value = [](const unsigned char *p) { return uint32_t{*p}; };
    while (pos < text.size()) {
        if (escaping && text.size() - pos >= wuk::kHexFormLength &&
            wuk::is_hex_form(wuk::read_form_units<1>(text.data() + pos, byte_value), {true, true})) {
            require(convert_values(cd, values, out), "built values convert");
            unsigned char *o = room;
            size_t outleft = sizeof room;
            require(eucjp::write_letter_form(l.module.non_identical, text[pos], &o, &outleft, cd) == 0,
                    "the letter's form is written");
            out.append(reinterpret_cast<char *>(room), static_cast<size_t>(o - room));
            pos += 1;
            continue;
        }
        eucjp_char c;
        const int n = eucjp_next_char(text.data() + pos, text.size() - pos, &c);
        if (n > 0) {
            values.push_back(static_cast<uint32_t>(l.get(c.code_set, c.first, c.second)));
            pos += static_cast<size_t>(n);
            continue;
        }
        require(convert_values(cd, values, out), "built values convert");
        unsigned char *o = room;
        size_t outleft = sizeof room;
        if (n == EUCJP_NEED_MORE) {
            if ((flags & FLAG_REPLACE_INVALID) == 0) {
                outcome = ICV_CONVERSION_ERROR;
                at = pos;
            } else {
                const unsigned char *in = text.data() + text.size();
                require(l.invalid(&in, &o, &outleft, cd) == 0, "the tail is replaced");
                out.append(reinterpret_cast<char *>(room), static_cast<size_t>(o - room));
            }
            break;
        }
        if ((flags & FLAG_MASK_ILLEGAL) == 0) {
            outcome = ICV_CONVERSION_ERROR;
            at = pos;
            break;
        }
        const unsigned char *in = text.data() + pos + 1;
        size_t inleft = 0;
        require(l.illegal(&in, &inleft, &o, &outleft, cd, 1) == 0, "the invalid byte is handled");
        out.append(reinterpret_cast<char *>(room), static_cast<size_t>(o - room));
        pos += 1;
    }
    if (outcome == ICV_CONVERTED) require(convert_values(cd, values, out), "built values convert");
    l.module.close(cd);
    return outcome;
}

// The UTF-8 of UTF-16LE units, one unit a character (the module writes the
// Basic Multilingual Plane only, and no surrogate).
std::string utf8_of(const std::string &utf16) {
    require(utf16.size() % 2 == 0, "the module writes whole units");
    std::string out;
    for (size_t i = 0; i < utf16.size(); i += 2) {
        const unsigned c = static_cast<unsigned char>(utf16[i]) | static_cast<unsigned char>(utf16[i + 1]) << 8;
        require(c < 0xD800 || c > 0xDFFF, "the module writes no surrogate");
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// A UTF-8 run against the UTF-16LE run `one`, whose output is `utf8` encoded.
void check_utf8(const Run &run, const Run &one, const std::string &utf8) {
    require(run.out == utf8, "UTF-8 output is the UTF-8 of the UTF-16LE output");
    require(run.report.outcome == one.report.outcome && run.report.error_offset == one.report.error_offset &&
                std::strcmp(run.report.error, one.report.error) == 0,
            "UTF-8 output fails where UTF-16LE fails");
    require(run.report.characters == one.report.characters && run.report.irreversible == one.report.irreversible &&
                run.report.invalid_text_bytes == one.report.invalid_text_bytes &&
                run.report.incomplete_tails == one.report.incomplete_tails &&
                run.report.stopped_at_nul == one.report.stopped_at_nul &&
                run.report.nul_offset == one.report.nul_offset,
            "UTF-8 output counts what UTF-16LE counts");
    require(run.report.bytes_written == utf8.size(), "bytes_written counts the UTF-8 bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    ByteReader r{data, size};
    const uint32_t flags = take_u32(r) & kFlagBits;
    const uint8_t mode = take_u8(r);
    const uint8_t read_size = take_u8(r);
    const uint16_t block = take_u16(r);
    const uint16_t output = take_u16(r);
    const uint8_t room = take_u8(r);
    const Bytes input = take_rest(r);
    if (input.size() > kMaxInput) return -1;

    const bool process_code = mode & 1;
    const bool string_mode = mode & 2;
    if (!process_code)
        for (const auto &v : eucjp::kTextDecoders)
            if (v.runs_here()) check_decoder(v.fn, input, 1 + size_t{room});

    icv_convert_options whole;
    icv_convert_default_options(&whole);
    whole.input = process_code ? ICV_CONVERT_WCHAR : ICV_CONVERT_EUCJP;
    whole.flags = flags;
    whole.string_mode = string_mode;
    whole.read_size = input.size() + 1;
    whole.unit_size = 4 * (input.size() + 8);
    whole.output_size = 48 * (input.size() + 8);
    const Run one = convert(input, whole);

    icv_convert_options pieces = whole;
    pieces.read_size = read_size == 0 ? 0 : 1 + read_size % 64;
    pieces.unit_size = block;
    pieces.output_size = output;
    const Run split = convert(input, pieces);
    require(split.out == one.out, "the output does not depend on the buffers");
    require(split.report.outcome == one.report.outcome, "the outcome does not depend on the buffers");
    require(std::strcmp(split.report.error, one.report.error) == 0, "the message does not depend on the buffers");
    require(split.report.error_offset == one.report.error_offset, "the offset does not depend on the buffers");
    require(split.report.characters == one.report.characters, "the count read does not depend on the buffers");
    require(split.report.irreversible == one.report.irreversible, "the module's count does not depend on the buffers");
    require(split.report.stopped_at_nul == one.report.stopped_at_nul && split.report.nul_offset == one.report.nul_offset,
            "the end of a string does not depend on the buffers");

    icv_convert_options several = pieces;
    several.jobs = 2 + read_size % 3;
    const Run parallel = convert(input, several, 1 + room % 48, (block & 1) != 0);
    require(parallel.out == one.out, "several workers write what one writes");
    require(parallel.report.outcome == one.report.outcome && parallel.report.error_offset == one.report.error_offset &&
                std::strcmp(parallel.report.error, one.report.error) == 0,
            "several workers fail where one fails");
    require(parallel.report.characters == one.report.characters &&
                parallel.report.irreversible == one.report.irreversible &&
                parallel.report.invalid_text_bytes == one.report.invalid_text_bytes &&
                parallel.report.incomplete_tails == one.report.incomplete_tails &&
                parallel.report.bytes_written == one.report.bytes_written,
            "several workers count what one counts");
    require(parallel.report.stopped_at_nul == one.report.stopped_at_nul &&
                parallel.report.nul_offset == one.report.nul_offset,
            "several workers end a string where one does");

    if ((flags & FLAG_MASK_RESTORE) == 0) {
        const std::string utf8 = utf8_of(one.out);
        icv_convert_options to_utf8 = pieces;
        to_utf8.output = ICV_CONVERT_UTF8;
        check_utf8(convert(input, to_utf8), one, utf8);
        to_utf8 = several;
        to_utf8.output = ICV_CONVERT_UTF8;
        check_utf8(convert(input, to_utf8, 1 + room % 48, (block & 1) != 0), one, utf8);
    }

    // The plain path converts the values it builds: it writes an unmapped
    // cell's hex forms from the value's bytes, where the run writes them
    // from the text's (as the module's __icv_non_identical does for text).
    if (!process_code && !string_mode && !eucjp::forms_spell_text(flags)) {
        std::string out;
        uint64_t at = 0;
        const int outcome = reference_text(input, flags, out, at);
        require(one.out == out, "the output is the plain path's");
        require(one.report.outcome == outcome, "the outcome is the plain path's");
        if (outcome == ICV_CONVERSION_ERROR) require(one.report.error_offset == at, "the offset is the plain path's");
    }
    return 0;
}
