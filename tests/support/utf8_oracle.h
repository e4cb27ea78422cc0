// glibc's iconv(3) from UTF-16LE to UTF-8, the independent oracle that the
// UTF-8 output is held to (what `icvconv F | iconv -f UTF-16LE -t UTF-8`
// gives), and the comparison of a UTF-8 run with a UTF-16LE one.
#pragma once

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "tests/support/front_end_inputs.h"
#include "tests/support/memory_stream.h"

// The UTF-8 glibc makes of the units; ok false when it refuses them.
inline std::string glibc_utf8(const std::string &utf16, bool &ok) {
    ok = false;
    iconv_t cd = iconv_open("UTF-8", "UTF-16LE");
    if (cd == reinterpret_cast<iconv_t>(-1)) return "";
    std::string out(utf16.size() / 2 * 3 + 16, '\0');
    char *in = const_cast<char *>(utf16.data());
    size_t inleft = utf16.size();
    char *o = out.data();
    size_t outleft = out.size();
    ok = iconv(cd, &in, &inleft, &o, &outleft) != static_cast<size_t>(-1) && inleft == 0;
    iconv_close(cd);
    out.resize(out.size() - outleft);
    return out;
}

// The UTF-8 run against the UTF-16LE run of the same input: its output is
// glibc's UTF-8 of the units, its report the same but for bytes_written,
// which counts its own bytes.
inline void expect_utf8_of(const StreamResult &utf8, const StreamResult &utf16, const std::string &what) {
    bool ok;
    StreamResult want{utf16.report, glibc_utf8(utf16.out, ok)};
    ASSERT_TRUE(ok) << what << ": glibc refuses the UTF-16LE output";
    want.report.bytes_written = want.out.size();
    expect_equal(utf8, want, what);
}
