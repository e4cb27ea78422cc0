// Properties over the whole BMP: every character the modules write decodes
// back to itself through the forward module (the text through the text
// layer's splitter first), and every character some cell decodes to has a
// cell the way back.
#include <gtest/gtest.h>

#include <cerrno>

#include "tests/from_unicode/reverse_modules.h"
#include "wuk-iconv/eucjp_text.h"

namespace {

struct Converted {
    int error;  // 0: converted whole
    Bytes output;
};

// One plain call with ample room: the sweeps make hundreds of thousands.
Converted convert(const icv_module &m, icv_state *cd, const Bytes &input) {
    Bytes in = input;
    Bytes out(64);
    char *inp = reinterpret_cast<char *>(in.data());
    char *outp = reinterpret_cast<char *>(out.data());
    size_t inleft = in.size();
    size_t outleft = out.size();
    errno = 0;
    const bool failed = m.iconv(cd, &inp, &inleft, &outp, &outleft) == ICV_FAILED;
    out.resize(out.size() - outleft);
    return {failed ? errno : 0, out};
}

// UTF-16LE of process-code values, through the forward module.
Bytes decode_process_code(const Bytes &values) {
    static OpenDescriptor cd(forward_module(), 0);
    return convert(forward_module(), cd.cd, values).output;
}

// EUC-JP text as process code: the text layer's characters, each built by
// the forward module's builder.
Bytes text_as_process_code(const Bytes &text) {
    Bytes values;
    for (size_t at = 0; at < text.size();) {
        eucjp_char c;
        const int n = eucjp_next_char(text.data() + at, text.size() - at, &c);
        if (n <= 0) return {};
        const auto v = static_cast<uint32_t>(forward_module().get_eucwchar(c.code_set, c.first, c.second));
        const Bytes unit = units({v});
        values.insert(values.end(), unit.begin(), unit.end());
        at += static_cast<size_t>(n);
    }
    return values;
}

bool is_surrogate(uint32_t u) { return u >= 0xD800 && u <= 0xDFFF; }

TEST(RoundTrip, EveryCharacterWrittenDecodesBack) {
    size_t with_a_cell[2] = {0, 0};
    for (Target t : {Target::kText, Target::kProcessCode}) {
        OpenDescriptor cd(reverse_module(t), 0);
        for (uint32_t u = 0; u <= 0xFFFF; ++u) {
            if (is_surrogate(u)) continue;
            const Bytes input = u16({static_cast<uint16_t>(u)});
            const Converted o = convert(reverse_module(t), cd.cd, input);
            if (o.error == EILSEQ && o.output.empty()) continue;  // no cell
            ASSERT_EQ(o.error, 0) << target_name(t) << " U+" << std::hex << u;
            const Bytes values = t == Target::kText ? text_as_process_code(o.output) : o.output;
            ASSERT_EQ(hex(decode_process_code(values)), hex(input)) << target_name(t) << " as " << hex(o.output);
            ++with_a_cell[t == Target::kText ? 0 : 1];
        }
    }
    // The text target lacks only the 8-bit values without a JIS cell.
    EXPECT_GT(with_a_cell[0], 13000u);
    EXPECT_LT(with_a_cell[0], with_a_cell[1]);
}

// Every valid process-code value whose character the forward module writes
// as itself.
TEST(RoundTrip, EveryCharacterOfACellHasACell) {
    std::vector<uint32_t> values;
    for (uint32_t b = 0; b <= 0xFF; ++b) values.push_back(b);
    for (uint32_t low = 0x21; low <= 0x7E; ++low) {
        values.push_back(0x10000000 | low);
        for (uint32_t high = 0x21; high <= 0x7E; ++high) {
            values.push_back(0x30000000 | high << 7 | low);
            values.push_back(0x20000000 | high << 7 | low);
        }
    }
    OpenDescriptor cd(reverse_module(Target::kProcessCode), 0);
    for (uint32_t v : values) {
        const Bytes u = decode_process_code(units({v}));
        ASSERT_EQ(u.size(), 2u);
        if (u == Bytes{0xFD, 0xFF}) continue;  // no character
        const Converted o = convert(reverse_module(Target::kProcessCode), cd.cd, u);
        ASSERT_EQ(o.error, 0) << "U+" << hex(u) << " of " << std::hex << v;
        // The same character, maybe from another cell.
        EXPECT_EQ(hex(decode_process_code(o.output)), hex(u));
    }
}

}  // namespace
