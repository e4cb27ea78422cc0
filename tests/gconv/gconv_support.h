// What the gconv tests share: the oracle (the host library's stream
// converter, icvconv's), the names of the adapter's charsets, inputs with
// planted faults and edict, and the checks that the forward and the back
// steps share.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/hex_form.h"
#include "tests/gconv/iconv_client.h"
#include "tests/support/front_end_inputs.h"
#include "tests/support/memory_stream.h"
#include "eucjp/text_decoder.h"
#include "tests/gconv/variant_cases.h"

namespace gconv_test {

// glibc reads GCONV_PATH when the first iconv_open loads its configuration:
// the build's gconv directory, unless the caller named one or the tests run
// against an installed copy (WUK_GCONV_INSTALLED), where glibc's cache
// holds the charsets.
inline const bool kEnvironmentSet = [] {
    if (std::getenv("WUK_GCONV_INSTALLED") == nullptr) setenv("GCONV_PATH", WUK_GCONV_DIR, 0);
    setenv(ICV_HOST_DIR_ENV, WUK_MODULE_DIR, 0);
    return true;
}();

struct Expected {
    std::string out;  // UTF-16LE
    int error;        // 0, EILSEQ or EINVAL
    size_t position;  // where the input stops
    size_t irreversible;
};

inline Expected oracle(const std::string &input, bool text, uint32_t flags) {
    icv_convert_options o;
    icv_convert_default_options(&o);
    o.input = text ? ICV_CONVERT_EUCJP : ICV_CONVERT_WCHAR;
    o.flags = flags;
    const StreamResult r = convert_in_memory(input, o);
    Expected e{r.out, 0, input.size(), static_cast<size_t>(r.report.irreversible)};
    if (r.report.outcome == ICV_CONVERSION_ERROR) {
        e.error = std::strstr(r.report.error, "incomplete") != nullptr ? EINVAL : EILSEQ;
        e.position = r.report.error_offset;
    } else {
        EXPECT_EQ(r.report.outcome, ICV_CONVERTED) << r.report.error;
    }
    return e;
}

inline std::string source_name(bool text, const char *suffix) {
    return std::string(text ? "EUC-JP-WUK" : "WCHAR_T-EUCJP") + suffix;
}

// glibc's own conversion of UTF-16LE output to another charset.
inline std::string from_utf16(const std::string &utf16, const char *to) {
    const IconvRun r = run_iconv(to, "UTF-16LE", utf16);
    EXPECT_TRUE(r.opened && r.error == 0) << to;
    return r.out;
}

inline std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s.push_back(static_cast<char>(b));
    return s;
}

inline std::string u16(std::initializer_list<int> units) {
    std::string s;
    for (int u : units) {
        s.push_back(static_cast<char>(u & 0xFF));
        s.push_back(static_cast<char>(u >> 8));
    }
    return s;
}

inline std::string value_bytes(const std::vector<uint32_t> &values) {
    std::string s(values.size() * 4, '\0');
    std::memcpy(s.data(), values.data(), s.size());
    return s;
}

// Random EUC-JP text with planted faults: invalid bytes, leads without
// their trail, unmapped cells, hex forms of both kinds, C1 controls.
inline std::string random_text(std::mt19937 &rng, size_t characters) {
    std::string s;
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (size_t i = 0; i < characters; ++i) {
        const int kind = pick(0, 99);
        if (kind < 35) s.push_back(static_cast<char>(pick(0x20, 0x7E)));
        else if (kind < 60) s += bytes({pick(0xB0, 0xCF), pick(0xA1, 0xFE)});
        else if (kind < 68) s += bytes({0xA4, pick(0xA1, 0xF3)});
        else if (kind < 73) s += bytes({0x8E, pick(0xA1, 0xDF)});
        else if (kind < 78) s += bytes({0x8F, pick(0xB0, 0xED), pick(0xA1, 0xFE)});
        else if (kind < 81) s += bytes({0xA9, pick(0xA1, 0xFE)});  // unmapped row
        else if (kind < 84) s += bytes({0xAD, pick(0xA1, 0xB4)});  // NEC row 13
        else if (kind < 86) s.push_back(static_cast<char>(pick(0, 1) ? 0xA0 : 0xFF));
        else if (kind < 88) s += bytes({pick(0xA1, 0xFE), pick(0x21, 0x7E)});
        else if (kind < 89) s += bytes({0x8F, 0xA1, 0x41});
        else if (kind < 90) s.push_back(static_cast<char>(pick(0x80, 0x8D)));
        else if (kind < 95) s += pick(0, 1) ? "IL--A4" : "NI--21";
        else s += "\n";
    }
    return s;
}

// The text with the hex form texts it holds broken ("IL-+A4"), for a
// variant that writes forms when a run in pieces is held to one call: the
// letter of a whole form text is written as its form, but the adapter,
// which cannot know that more input follows, writes a form text cut by the
// end of a call's input plain.
inline std::string without_form_texts(std::string s, uint32_t flags) {
    if ((flags & FLAG_MASK_RESTORE) != 0 || !wuk::writes_hex_forms(flags)) return s;
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == '-' && s[i + 1] == '-') s[i + 1] = '+';
    return s;
}

// Process code with planted illegal values and hex forms.
inline std::string random_process_code(std::mt19937 &rng, size_t characters) {
    std::vector<uint32_t> v;
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (size_t i = 0; i < characters; ++i) {
        const int kind = pick(0, 99);
        const auto b = [](int x) { return static_cast<uint8_t>(x); };
        if (kind < 35) v.push_back(static_cast<uint32_t>(pick(0x20, 0x7E)));
        else if (kind < 65) v.push_back(eucjp::build_value(1, b(pick(0xB0, 0xCF)), b(pick(0xA1, 0xFE))));
        else if (kind < 72) v.push_back(eucjp::build_value(2, b(pick(0xA1, 0xDF)), 0));
        else if (kind < 80) v.push_back(eucjp::build_value(3, b(pick(0xB0, 0xED)), b(pick(0xA1, 0xFE))));
        else if (kind < 84) v.push_back(eucjp::build_value(1, 0xA9, b(pick(0xA1, 0xFE))));
        else if (kind < 90) v.push_back(static_cast<uint32_t>(rng()) | 0x40000000u);  // illegal
        else for (char c : std::string(pick(0, 1) ? "IL--A4" : "NI--21")) v.push_back(static_cast<uint8_t>(c));
    }
    return value_bytes(v);
}

// iconv(3) returns its count only from a call that succeeds: `counted`
// says the run was made of such calls, so the counts must agree.
inline void expect_run(const IconvRun &got, const Expected &want, const std::string &what, bool counted = false) {
    ASSERT_TRUE(got.opened) << what;
    EXPECT_EQ(got.error, want.error) << what;
    EXPECT_EQ(got.position, want.position) << what;
    EXPECT_EQ(got.out, want.out) << what;
    if (counted && want.error == 0) {
        EXPECT_EQ(got.irreversible, want.irreversible) << what;
    }
}

// The whole of edict (EUC-JP text of JIS X 0208 and JIS X 0212); false
// where it is absent.
inline bool whole_edict(std::string &text) {
    struct stat st;
    if (stat(kEdictPath, &st) != 0) return false;
    std::ifstream file(kEdictPath, std::ios::binary);
    std::stringstream s;
    s << file.rdbuf();
    text = s.str();
    return true;
}

// A call from `from` to `to` whose room (`room` bytes) the output of
// `input` fills: it takes all the input, writes `first`, and holds the
// `rest` of a character's forms. Then, each on a descriptor of its own: the
// next call writes the rest before its own output ("hello", `hello` in the
// target); a flush writes the rest; a reset without output drops it.
inline void expect_rest_held(const char *to, const char *from, const std::string &input, size_t room,
                             const std::string &first, const std::string &rest, const std::string &hello) {
    for (int ending = 0; ending < 3; ++ending) {
        iconv_t cd = iconv_open(to, from);
        ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
        std::string s = input;
        char out[256];
        char *in = s.data(), *o = out;
        size_t inleft = s.size(), left = room;
        EXPECT_EQ(iconv(cd, &in, &inleft, &o, &left), static_cast<size_t>(-1)) << to;
        EXPECT_EQ(errno, E2BIG) << to;
        EXPECT_EQ(inleft, 0u) << to;
        EXPECT_EQ(std::string(out, static_cast<size_t>(o - out)), first) << to;

        std::string next = "hello";
        in = next.data(), inleft = next.size(), o = out, left = sizeof out;
        if (ending == 0) {
            // The next string: the rest first.
            EXPECT_EQ(iconv(cd, &in, &inleft, &o, &left), 0u) << to;
            EXPECT_EQ(std::string(out, static_cast<size_t>(o - out)), rest + hello) << to;
        } else if (ending == 1) {
            // A flush writes the rest.
            EXPECT_EQ(iconv(cd, nullptr, nullptr, &o, &left), 0u) << to;
            EXPECT_EQ(std::string(out, static_cast<size_t>(o - out)), rest) << to;
        } else {
            // A reset without output drops it.
            EXPECT_EQ(iconv(cd, nullptr, nullptr, nullptr, nullptr), 0u) << to;
            EXPECT_EQ(iconv(cd, &in, &inleft, &o, &left), 0u) << to;
            EXPECT_EQ(std::string(out, static_cast<size_t>(o - out)), hello) << to;
        }
        iconv_close(cd);
    }
}

// A step is shared: eight threads at once, each converting the inputs from
// `from` to `to` twenty times on descriptors of its own (input pieces of
// `piece` bytes, rooms from `room`), each run getting its input's output
// and error in `wants`.
inline void expect_shared_in_threads(const char *to, const char *from, const std::vector<std::string> &inputs,
                                     const std::vector<Expected> &wants, size_t piece, size_t room) {
    // The step is set up here, once (glibc does it under a lock of its own
    // that the thread checker cannot see); the threads then open and close
    // their descriptors on it while this one stays open.
    iconv_t first = iconv_open(to, from);
    ASSERT_NE(first, reinterpret_cast<iconv_t>(-1));
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                const size_t k = static_cast<size_t>(t + i) % inputs.size();
                const IconvRun r = run_iconv(to, from, inputs[k], piece, room + static_cast<size_t>(i));
                if (r.out != wants[k].out || r.error != wants[k].error) ++failures[static_cast<size_t>(t)];
            }
        });
    for (std::thread &t : threads) t.join();
    iconv_close(first);
    for (int t = 0; t < 8; ++t) EXPECT_EQ(failures[static_cast<size_t>(t)], 0) << t;
}

}  // namespace gconv_test
