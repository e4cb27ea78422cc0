// No allocation during conversion: every _icv_iconv call, under every error
// behaviour and every way a call can end, is watched by this executable's
// own malloc, calloc, realloc and free. The executable exports them, so the
// loaded module binds to them instead of the C library's. _icv_iconvstr
// allocates its private descriptor and must free it on every way out.
#include <gtest/gtest.h>

#include <cerrno>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <tuple>
#include <vector>

#include "wuk-iconv/icv_convert.h"
#include "tests/support/loaded_module.h"

extern "C" void *__libc_malloc(size_t size);
extern "C" void *__libc_calloc(size_t count, size_t size);
extern "C" void *__libc_realloc(void *p, size_t size);
extern "C" void __libc_free(void *p);

namespace {

// Counted only while a Watch is in scope. The blocks allocated while
// watching and not freed yet are kept, a few at most.
bool watching = false;
unsigned long allocations = 0;
constexpr int kMaxLive = 16;
void *live[kMaxLive];
int live_count = 0;
bool live_overflow = false;

struct Watch {
    Watch() { watching = true; }
    ~Watch() { watching = false; }
};

void *allocated(void *p) {
    if (watching && p != nullptr) {
        if (live_count < kMaxLive)
            live[live_count++] = p;
        else
            live_overflow = true;
    }
    return p;
}

void released(void *p) {
    if (!watching || p == nullptr) return;
    for (int i = 0; i < live_count; ++i)
        if (live[i] == p) {
            live[i] = live[--live_count];
            return;
        }
}

}  // namespace

extern "C" void *malloc(size_t size) {
    if (watching) ++allocations;
    return allocated(__libc_malloc(size));
}

extern "C" void *calloc(size_t count, size_t size) {
    if (watching) ++allocations;
    return allocated(__libc_calloc(count, size));
}

extern "C" void *realloc(void *p, size_t size) {
    if (watching) ++allocations;
    released(p);
    return allocated(__libc_realloc(p, size));
}

extern "C" void free(void *p) {
    released(p);
    __libc_free(p);
}

namespace {

// One _icv_iconv call, watched. Returns the call's result; allocations
// accumulate in the global count.
size_t watched_iconv(const icv_module &m, icv_state *cd, char **in, size_t *inleft, char **out, size_t *outleft) {
    Watch watch;
    return m.iconv(cd, in, inleft, out, outleft);
}

// Process code exercising every path of the loop: each code set, an 8-bit
// value, an unmapped cell, both kinds of illegal value, hex forms a restorer
// may take back, a NUL.
std::vector<uint8_t> mixed_input() {
    auto make = fn<decltype(&__get_eucwchar)>("__get_eucwchar");
    std::vector<uint32_t> values = {
        0x41,
        static_cast<uint32_t>(make(1, 0xB0, 0xA1)),  // kanji
        static_cast<uint32_t>(make(2, 0xB1, 0)),     // half-width katakana
        static_cast<uint32_t>(make(3, 0xB0, 0xA1)),  // JIS X 0212
        static_cast<uint32_t>(make(1, 0xA9, 0xA1)),  // unmapped row 9
        0xA5,                                        // 8-bit value
        0x30000000,                                  // illegal: empty fields
        0x00000100,                                  // illegal: stray field
        'I', 'L', '-', '-', '4', '1',                // an illegal hex form
        'N', 'I', '-', '-', 'B', '0',                // a non-identical hex form
        0,
        static_cast<uint32_t>(make(2, 0xE0, 0)),     // code set 2 past the katakana
        0x42,
    };
    std::vector<uint8_t> bytes;
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return bytes;
}

// Converts input in calls of at most chunk bytes (0: one call), with at most
// room output bytes per call, carrying on past every failure so that each
// path is reached. Returns how many calls failed.
int convert_all(const icv_module &m, icv_state *cd, const std::vector<uint8_t> &input, size_t chunk, size_t room) {
    std::vector<char> in(input.begin(), input.end());
    char out[512];
    int failures = 0;
    size_t at = 0;
    while (at < in.size()) {
        size_t n = chunk == 0 || chunk > in.size() - at ? in.size() - at : chunk;
        char *inp = in.data() + at;
        size_t inleft = n;
        char *outp = out;
        size_t outleft = room;
        if (watched_iconv(m, cd, &inp, &inleft, &outp, &outleft) == ICV_FAILED) {
            ++failures;
            // Past whatever stopped the call: the rest of a value, or more room.
            if (inleft == n) {
                if (room < sizeof out) room = sizeof out;
                else inleft = n > 4 ? n - 4 : 0;
            }
        }
        at += n - inleft;
    }
    // The host's flush call.
    char *outp = out;
    size_t outleft = room;
    watched_iconv(m, cd, nullptr, nullptr, &outp, &outleft);
    return failures;
}

using Behaviour = std::tuple<int, int, int>;  // illegal, non-identical, NUL handling

class ConversionAllocates : public testing::TestWithParam<Behaviour> {
protected:
    int flags() const { return std::get<0>(GetParam()) | std::get<1>(GetParam()) | std::get<2>(GetParam()); }
};

TEST(AllocationCount, ModuleBindsToTheCountingMalloc) {
    const icv_module &m = loaded_module();
    allocations = 0;
    icv_state *cd;
    {
        Watch watch;
        cd = m.open_attr(0, nullptr);
    }
    ASSERT_NE(cd, ICV_OPEN_FAILED);
    m.close(cd);
    // Otherwise a count of zero below would prove nothing.
    EXPECT_GE(allocations, 1u);
}

TEST_P(ConversionAllocates, Nothing) {
    const icv_module &m = loaded_module();
    const std::vector<uint8_t> input = mixed_input();
    std::vector<uint8_t> incomplete = input;
    incomplete.resize(incomplete.size() - 2);

    struct Pattern {
        const char *name;
        const std::vector<uint8_t> *input;
        size_t chunk;  // input bytes per call, 0: all
        size_t room;   // output bytes per call
    } patterns[] = {
        {"one call", &input, 0, 512},
        {"one value per call", &input, 4, 512},
        {"a byte per call", &input, 1, 512},
        {"three output bytes per call", &input, 0, 3},
        {"incomplete tail", &incomplete, 0, 512},
    };
    for (const Pattern &p : patterns) {
        SCOPED_TRACE(p.name);
        icv_state *cd = m.open_attr(flags(), nullptr);
        ASSERT_NE(cd, ICV_OPEN_FAILED);
        allocations = 0;
        convert_all(m, cd, *p.input, p.chunk, p.room);
        EXPECT_EQ(allocations, 0u);
        m.close(cd);
    }
}

// The conversion must get somewhere under every behaviour, so that the
// counts above are over real work: all of the input, or up to the first
// illegal value where nothing handles it.
TEST_P(ConversionAllocates, ConvertsTheInput) {
    const icv_module &m = loaded_module();
    const std::vector<uint8_t> input = mixed_input();
    std::vector<char> in(input.begin(), input.end());
    char out[512];
    char *inp = in.data(), *outp = out;
    size_t inleft = in.size(), outleft = sizeof out;
    icv_state *cd = m.open_attr(flags(), nullptr);
    ASSERT_NE(cd, ICV_OPEN_FAILED);
    const size_t result = m.iconv(cd, &inp, &inleft, &outp, &outleft);
    const int error = errno;
    m.close(cd);
    EXPECT_GT(sizeof out - outleft, 0u);
    if ((flags() & FLAG_MASK_ILLEGAL) != 0) {
        EXPECT_NE(result, ICV_FAILED);
        EXPECT_EQ(inleft, 0u);
    } else {
        EXPECT_EQ(result, ICV_FAILED);
        EXPECT_EQ(error, EILSEQ);
    }
}

// _icv_iconvstr on success, at a NUL, and on each failure a conversion can
// end with: whatever it allocated is freed before it returns.
TEST(AllocationCount, StringConversionFreesItsDescriptor) {
    const icv_module &m = loaded_module();
    auto bytes = [](std::initializer_list<uint32_t> values) {
        std::vector<char> b;
        for (uint32_t v : values)
            for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>(v >> (8 * i)));
        return b;
    };
    struct Case {
        const char *name;
        std::vector<char> input;
        size_t room;
        int flags;
        int error;  // 0: success
    } cases[] = {
        {"success", bytes({0x41, 0x30001821}), 16, 0, 0},
        {"stops at NUL", bytes({0x41, 0, 0x42}), 16, 0, 0},
        {"illegal value", bytes({0x41, 0x30000021}), 16, 0, EILSEQ},
        {"output too small", bytes({0x41, 0x42}), 3, 0, E2BIG},
        {"incomplete tail", {0x41, 0, 0, 0, 0x42}, 16, 0, EINVAL},
        {"incomplete tail replaced", {0x41, 0, 0, 0, 0x42}, 16, FLAG_REPLACE_INVALID, 0},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        char out[16];
        size_t inlen = c.input.size(), outlen = c.room;
        allocations = 0;
        live_count = 0;
        live_overflow = false;
        size_t result;
        int error;
        {
            Watch watch;
            errno = 0;
            result = m.iconvstr(c.input.data(), &inlen, out, &outlen, c.flags);
            error = errno;
        }
        if (c.error == 0) {
            EXPECT_NE(result, ICV_FAILED);
        } else {
            EXPECT_EQ(result, ICV_FAILED);
            EXPECT_EQ(error, c.error);
        }
        EXPECT_GE(allocations, 1u);  // the private descriptor
        EXPECT_FALSE(live_overflow);
        EXPECT_EQ(live_count, 0) << "blocks left allocated";
    }
}

std::string behaviour_name(const testing::TestParamInfo<Behaviour> &info) {
    char name[32];
    std::snprintf(name, sizeof name, "flags_%04X",
                  static_cast<unsigned>(std::get<0>(info.param) | std::get<1>(info.param) | std::get<2>(info.param)));
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryBehaviour, ConversionAllocates,
                         testing::Combine(testing::Values(0, FLAG_REPLACE_INVALID, FLAG_ILLEGAL_DISCARD,
                                                          FLAG_ILLEGAL_REPLACE_HEX, FLAG_ILLEGAL_RESTORE_HEX,
                                                          FLAG_ILLEGAL_DISCARD | FLAG_ILLEGAL_RESTORE_HEX,
                                                          FLAG_REPLACE_INVALID | FLAG_ILLEGAL_REPLACE_HEX),
                                          testing::Values(0, FLAG_NON_IDENTICAL_DISCARD,
                                                          FLAG_NON_IDENTICAL_REPLACE_HEX,
                                                          FLAG_NON_IDENTICAL_RESTORE_HEX,
                                                          FLAG_NON_IDENTICAL_TRANSLITERATE,
                                                          FLAG_NON_IDENTICAL_DISCARD | FLAG_NON_IDENTICAL_RESTORE_HEX),
                                          testing::Values(0, FLAG_KEEP_NUL)),
                         behaviour_name);

// A short stream through icv_convert_stream: after the thread's first run,
// which allocates the buffers it keeps, a run allocates nothing, looks
// nothing up in the module and does not check its builder again. The runs
// get a copy of the handle without its dlopen handle (a lookup would find
// nothing) and with a builder that counts its calls.
unsigned long builder_calls = 0;
wchar_t (*real_builder)(int, uint8_t, uint8_t) = nullptr;

wchar_t counting_builder(int code_set, uint8_t first, uint8_t second) {
    ++builder_calls;
    return real_builder(code_set, first, second);
}

struct FixedStream {
    const std::string &input;
    size_t taken = 0;
    unsigned char out[256] = {};
    size_t written = 0;
};

ssize_t read_fixed(void *context, unsigned char *buffer, size_t size) {
    auto &s = *static_cast<FixedStream *>(context);
    const size_t n = std::min(size, s.input.size() - s.taken);
    std::memcpy(buffer, s.input.data() + s.taken, n);
    s.taken += n;
    return static_cast<ssize_t>(n);
}

int write_fixed(void *context, const unsigned char *data, size_t size) {
    auto &s = *static_cast<FixedStream *>(context);
    if (size > sizeof s.out - s.written) return -1;
    std::memcpy(s.out + s.written, data, size);
    s.written += size;
    return 0;
}

TEST(AllocationCount, ShortStreamAllocatesAndChecksNothing) {
    struct Case {
        const char *name;
        std::string input;
        int input_form;
        int output;
        uint32_t flags;
        std::string want;
    };
    const std::string kana_kanji = "abc \xa4\xa2\xa5\xab\xb4\xc1\xbb\xfa";
    const Case cases[] = {
        {"ascii", "twenty bytes of text", ICV_CONVERT_EUCJP, ICV_CONVERT_UTF16LE, 0,
         std::string("t\0w\0e\0n\0t\0y\0 \0b\0y\0t\0e\0s\0 \0o\0f\0 \0t\0e\0x\0t\0", 40)},
        {"kana and kanji", kana_kanji, ICV_CONVERT_EUCJP, ICV_CONVERT_UTF16LE, 0,
         std::string("a\0b\0c\0 \0\x42\x30\xab\x30\x22\x6f\x57\x5b", 16)},
        {"to UTF-8", kana_kanji, ICV_CONVERT_EUCJP, ICV_CONVERT_UTF8, 0,
         "abc \xe3\x81\x82\xe3\x82\xab\xe6\xbc\xa2\xe5\xad\x97"},
        {"invalid byte replaced", "a\xff", ICV_CONVERT_EUCJP, ICV_CONVERT_UTF16LE, FLAG_REPLACE_INVALID,
         std::string("a\0\xfd\xff", 4)},
        {"process code", std::string("\x41\0\0\0", 4), ICV_CONVERT_WCHAR, ICV_CONVERT_UTF16LE, 0,
         std::string("A\0", 2)},
    };
    icv_module m = loaded_module();
    real_builder = m.get_eucwchar;
    m.get_eucwchar = counting_builder;
    m.handle = nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        icv_convert_options o;
        icv_convert_default_options(&o);
        o.input = c.input_form;
        o.output = c.output;
        o.flags = c.flags;
        for (int run = 0; run < 2; ++run) {
            FixedStream stream{c.input, 0, {}, 0};
            icv_convert_report report;
            allocations = 0;
            builder_calls = 0;
            int outcome;
            {
                Watch watch;
                outcome = icv_convert_stream(&m, &o, read_fixed, write_fixed, &stream, &report);
            }
            ASSERT_EQ(outcome, ICV_CONVERTED) << report.error;
            EXPECT_EQ(std::string(reinterpret_cast<char *>(stream.out), stream.written), c.want);
            EXPECT_EQ(builder_calls, 0u);
            if (run == 1) {
                EXPECT_EQ(allocations, 0u) << "the thread's second run";
            }
        }
    }
}

}  // namespace
