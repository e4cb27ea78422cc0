// Every BMP value through the two loaded modules of the way back and then
// forward again: the EUC-JP text through the forward text path, the process
// code through the forward module, each giving back the value. A value is
// refused (EILSEQ, nothing committed) exactly when no cell the target can
// carry decodes to it; which cells decode to what is read from the forward
// module over every valid value.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/loaded_module.h"
#include "tests/support/memory_stream.h"
#include "tests/from_unicode/one_character.h"

namespace {

// What cells decode to each value, as the forward module reads them.
struct Reach {
    std::vector<bool> any = std::vector<bool>(0x10000);   // some cell: the process-code target
    std::vector<bool> text = std::vector<bool>(0x10000);  // a cell EUC-JP text can carry
};

// A lone 8-bit byte in EUC-JP text: the C1 controls but the single shifts.
bool text_carries_8bit(unsigned b) { return (b >= 0x80 && b <= 0x8D) || (b >= 0x90 && b <= 0x9F); }

std::vector<uint16_t> forward(const std::vector<uint32_t> &values) {
    Descriptor cd;
    std::vector<uint16_t> out(values.size() * 2);
    char *in = const_cast<char *>(reinterpret_cast<const char *>(values.data()));
    size_t inleft = values.size() * 4;
    char *o = reinterpret_cast<char *>(out.data());
    size_t outleft = out.size() * 2;
    EXPECT_NE(loaded_module().iconv(cd.cd, &in, &inleft, &o, &outleft), static_cast<size_t>(-1)) << errno;
    EXPECT_EQ(inleft, 0u);
    out.resize(out.size() - outleft / 2);
    return out;
}

Reach reach_of_every_cell() {
    const auto build = loaded_module().get_eucwchar;
    std::vector<uint32_t> values;
    std::vector<bool> in_text;
    auto add = [&](int code_set, unsigned first, unsigned second, bool carried) {
        values.push_back(static_cast<uint32_t>(build(code_set, static_cast<uint8_t>(first), static_cast<uint8_t>(second))));
        in_text.push_back(carried);
    };
    for (unsigned b = 0; b <= 0xFF; ++b) add(0, b, 0, b < 0x80 || text_carries_8bit(b));
    for (unsigned b = 0xA1; b <= 0xFE; ++b) add(2, b, 0, true);
    for (int code_set : {1, 3})
        for (unsigned hi = 0xA1; hi <= 0xFE; ++hi)
            for (unsigned lo = 0xA1; lo <= 0xFE; ++lo) add(code_set, hi, lo, true);
    const std::vector<uint16_t> units = forward(values);
    Reach r;
    EXPECT_EQ(units.size(), values.size());  // every cell one BMP unit
    for (size_t i = 0; i < units.size() && i < values.size(); ++i) {
        if (units[i] == 0xFFFD) continue;  // a cell without a character
        r.any[units[i]] = true;
        if (in_text[i]) r.text[units[i]] = true;
    }
    return r;
}

std::string hex4(unsigned u) {
    char text[8];
    std::snprintf(text, sizeof text, "%04X", u);
    return text;
}

// The units as UTF-16LE bytes.
std::string bytes_of(const std::vector<uint16_t> &values) {
    std::string s;
    for (uint16_t u : values) s += utf16le(u);
    return s;
}

// Where two UTF-16LE strings first differ, as the value expected there.
std::string first_difference(const std::string &got, const std::string &want) {
    size_t i = 0;
    while (i + 1 < got.size() && i + 1 < want.size() && got.compare(i, 2, want, i, 2) == 0) i += 2;
    if (i + 1 >= want.size()) return "output longer than expected at unit " + std::to_string(i / 2);
    const unsigned u = static_cast<uint8_t>(want[i]) | static_cast<uint8_t>(want[i + 1]) << 8;
    return "first difference at U+" + hex4(u) + " (unit " + std::to_string(i / 2) + ")";
}


TEST(CarriedCells, EveryBmpValueComesBackOrIsRefusedWhereNoCellCarriesIt) {
    const Reach reach = reach_of_every_cell();
    for (Target t : {Target::kText, Target::kProcessCode}) {
        SCOPED_TRACE(target_name(t));
        const bool text = t == Target::kText;
        const icv_module &m = reverse_module(t);
        OpenDescriptor cd(m, 0);
        ASSERT_NE(cd.cd, ICV_OPEN_FAILED);
        const std::vector<bool> &carried = text ? reach.text : reach.any;
        std::string written;
        std::vector<uint16_t> converted;
        int wrong = 0;
        for (unsigned u = 0; u <= 0xFFFF; ++u) {
            if (u >= 0xD800 && u <= 0xDFFF) continue;
            const OneCharacter r = convert_character(m, cd.cd, utf16le(u));
            const bool ok = carried[u] ? r.converted && !r.out.empty() && (text || r.out.size() == 4)
                                       : !r.converted && r.error == EILSEQ && r.inleft == 2 && r.written == 0;
            if (!ok && ++wrong <= 10)
                ADD_FAILURE() << "U+" << hex4(u) << (carried[u] ? " has a cell" : " has no cell") << ": converted "
                              << r.converted << ", " << r.out.size() << " bytes, errno " << r.error;
            if (r.converted) {
                written += r.out;
                converted.push_back(static_cast<uint16_t>(u));
            }
        }
        EXPECT_EQ(wrong, 0);

        std::string back;
        if (text) {
            icv_convert_options o;
            icv_convert_default_options(&o);
            const StreamResult r = convert_in_memory(written, o);
            EXPECT_EQ(r.report.outcome, ICV_CONVERTED);
            back = r.out;
        } else {
            std::vector<uint32_t> values(written.size() / 4);
            std::memcpy(values.data(), written.data(), values.size() * 4);
            back = bytes_of(forward(values));
        }
        const std::string want = bytes_of(converted);
        EXPECT_TRUE(back == want) << first_difference(back, want);
    }
}

}  // namespace
