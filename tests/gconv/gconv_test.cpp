// The adapter inside glibc's iconv(3), as programs meet it: GCONV_PATH
// names the build's gconv directory. Outputs are held to the host
// library's stream converter (icvconv's), and glibc's own EUC-JP-MS is the
// peer for what //IGNORE skips.
// ctest-labels: cpu_paths
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/gconv/gconv_support.h"

using namespace gconv_test;

// The steps glibc finds, listed by name: every variant to each target, but
// restoring, whose raw bytes only UTF-16LE can carry, which is refused
// elsewhere as an unknown pair is.
TEST(GconvAdapter, EveryVariantOpensToEachTarget) {
    for (bool text : {true, false})
        for (const VariantCase &v : kVariantCases)
            for (const char *to : {"UTF-16LE", "UTF-8", "UTF-16BE", "SHIFT_JIS", "UCS-4"}) {
                const std::string from = source_name(text, v.suffix);
                const bool served = !v.utf16le_only || std::strcmp(to, "UTF-16LE") == 0;
                errno = 0;
                iconv_t cd = iconv_open(to, from.c_str());
                EXPECT_EQ(cd != reinterpret_cast<iconv_t>(-1), served) << from << " to " << to;
                if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
                else EXPECT_EQ(errno, EINVAL) << from << " to " << to;
            }
    EXPECT_EQ(iconv_open("UTF-8", "EUC-JP-WUK-NOSUCH"), reinterpret_cast<iconv_t>(-1));
}

// Restoring writes raw bytes among the UTF-16LE units.
TEST(GconvAdapter, RestoringIntoUtf16le) {
    const std::string input = "aIL--A4bNI--21c";
    EXPECT_EQ(run_iconv("UTF-16LE", "EUC-JP-WUK-RESTORE", input).out,
              u16({'a'}).append(1, '\xA4') + u16({'b'}).append(1, '\x21') + u16({'c'}));
}

// Errors as glibc's modules report them: the pointer at the offending byte
// or value, at the first byte of a cut character, and unmapped cells
// counted as irreversible.
TEST(GconvAdapter, ErrorsStopAtTheirInput) {
    struct Case {
        const char *name;
        bool text;
        std::string input;
        std::string out;
        int error;
        size_t position;
        size_t irreversible;
    };
    const Case cases[] = {
        {"kana", true, bytes({'a', 0xA4, 0xA2}), u16({'a', 0x3042}), 0, 3, 0},
        {"unmapped cell", true, bytes({'a', 0xA9, 0xA1, 'b'}), u16({'a', 0xFFFD, 'b'}), 0, 4, 1},
        {"lead without trail", true, bytes({'a', 0xA1, 0x41}), u16({'a'}), EILSEQ, 1, 0},
        {"A0", true, bytes({'a', 'b', 0xA0, 'c'}), u16({'a', 'b'}), EILSEQ, 2, 0},
        {"cut pair", true, bytes({'a', 0xB0}), u16({'a'}), EINVAL, 1, 0},
        {"cut JIS X 0212", true, bytes({'a', 0x8F, 0xB0}), u16({'a'}), EINVAL, 1, 0},
        {"cut kana", true, bytes({0x8E}), "", EINVAL, 0, 0},
        {"C1 control", true, bytes({0x85, 'x'}), u16({0x85, 'x'}), 0, 2, 0},
        {"illegal value", false, value_bytes({'a', 0x40000080u, 'b'}), u16({'a'}), EILSEQ, 4, 0},
        {"cut value", false, value_bytes({'a'}) + bytes({'b', 0}), u16({'a'}), EINVAL, 4, 0},
        {"unmapped value", false, value_bytes({eucjp::build_value(1, 0xA9, 0xA1)}), u16({0xFFFD}), 0, 4, 1},
    };
    for (const Case &c : cases)
        for (const char *to : {"UTF-16LE", "UTF-8"}) {
            const IconvRun r = run_iconv(to, source_name(c.text, "").c_str(), c.input);
            const std::string what = std::string(c.name) + " to " + to;
            EXPECT_EQ(r.error, c.error) << what;
            EXPECT_EQ(r.position, c.position) << what;
            EXPECT_EQ(r.out, std::string(to) == "UTF-8" ? from_utf16(c.out, "UTF-8") : c.out) << what;
            if (c.error == 0) {
                EXPECT_EQ(r.irreversible, c.irreversible) << what;
            }
        }
}

// iconv(3)'s caller may always give more input: a character cut by the
// end of a call is EINVAL under every variant, the hex forms' included,
// never the forms of its bytes that icvconv writes at the end of its input.
TEST(GconvAdapter, CutTailIsIncompleteUnderEveryVariant) {
    for (const VariantCase &v : kVariantCases)
        for (const char *to : {"UTF-16LE", "UTF-8"}) {
            if (v.utf16le_only && std::strcmp(to, "UTF-16LE") != 0) continue;
            const std::string from = source_name(true, v.suffix);
            const IconvRun r = run_iconv(to, from.c_str(), bytes({'a', 0x8F, 0xB0}));
            EXPECT_EQ(r.error, EINVAL) << from << " to " << to;
            EXPECT_EQ(r.position, 1u) << from << " to " << to;
            EXPECT_EQ(r.out, std::string(to) == "UTF-8" ? "a" : u16({'a'})) << from << " to " << to;
        }
}

// Every variant over random text and process code with planted faults,
// against icvconv's converter: to UTF-16LE and UTF-8 through the direct
// steps and to UTF-16BE through INTERNAL, with every output buffer from 1
// to 64 bytes.
TEST(GconvAdapter, RandomInputMatchesStreamConverterAtEveryOutputSize) {
    std::mt19937 rng(17);
    for (bool text : {true, false})
        for (const VariantCase &v : kVariantCases)
            for (int round = 0; round < 3; ++round) {
                const std::string input = text ? random_text(rng, 120) : random_process_code(rng, 120);
                const Expected want = oracle(input, text, v.flags);
                const std::string from = source_name(text, v.suffix);
                expect_run(run_iconv("UTF-16LE", from.c_str(), input, SIZE_MAX, 1 << 16), want, from + " whole", true);
                const Expected want8 = v.utf16le_only ? Expected{}
                                                      : Expected{from_utf16(want.out, "UTF-8"), want.error,
                                                                 want.position, want.irreversible};
                const Expected want16be = v.utf16le_only ? Expected{}
                                                         : Expected{from_utf16(want.out, "UTF-16BE"), want.error,
                                                                    want.position, want.irreversible};
                if (!v.utf16le_only)
                    expect_run(run_iconv("UTF-8", from.c_str(), input, SIZE_MAX, 1 << 16), want8,
                               from + " whole UTF-8", true);
                for (size_t room = 1; room <= 64; ++room) {
                    const std::string what = from + " round " + std::to_string(round) + " room " + std::to_string(room);
                    expect_run(run_iconv("UTF-16LE", from.c_str(), input, SIZE_MAX, room), want, what + " UTF-16LE");
                    if (!v.utf16le_only) {
                        expect_run(run_iconv("UTF-8", from.c_str(), input, SIZE_MAX, room), want8, what + " UTF-8");
                        expect_run(run_iconv("UTF-16BE", from.c_str(), input, SIZE_MAX, room), want16be,
                                   what + " UTF-16BE");
                    }
                    if (::testing::Test::HasFailure()) return;
                }
            }
}

// Into UTF-8 and through INTERNAL the module's units are stored a block at
// a time, the block no wider than the output surely takes: input long
// enough for several blocks, with forms of many units among them, at rooms
// about the edges where the block's width or the output's end limits it.
TEST(GconvAdapter, LongRandomInputAtRoomsAboutTheBlocksEdges) {
    std::mt19937 rng(2417);
    const size_t rooms[] = {1021, 1024, 1027, 2047, 2048, 2050, 3069, 3072, 3073, 3075, 4095, 4096, 4098, 6143, 6146,
                            12289, size_t{1} << 16};
    for (bool text : {true, false})
        for (const VariantCase &v : kVariantCases) {
            if (v.utf16le_only) continue;
            const std::string input = text ? random_text(rng, 5000) : random_process_code(rng, 5000);
            const Expected want = oracle(input, text, v.flags);
            const std::string from = source_name(text, v.suffix);
            for (const char *to : {"UTF-8", "UCS-4", "UTF-16LE"}) {
                const Expected want_to{to == std::string("UTF-16LE") ? want.out : from_utf16(want.out, to),
                                       want.error, want.position, want.irreversible};
                expect_run(run_iconv(to, from.c_str(), input, SIZE_MAX, 1 << 20), want_to, from + " whole " + to,
                           true);
                for (size_t room : rooms)
                    expect_run(run_iconv(to, from.c_str(), input, SIZE_MAX, room), want_to,
                               from + " room " + std::to_string(room) + " " + to);
                if (::testing::Test::HasFailure()) return;
            }
        }
}

// A restoring variant over text long enough for the decoder's blocks to
// end at every place of a hex form: each is restored all the same.
TEST(GconvAdapter, RestoringAcrossTheDecodersBlocks) {
    const uint32_t flags = FLAG_ILLEGAL_RESTORE_HEX | FLAG_NON_IDENTICAL_RESTORE_HEX;
    for (size_t lead = 0; lead < 6; ++lead) {
        std::string input(lead, 'a');
        for (int i = 0; i < 700; ++i) input += i % 2 ? "IL--A4" : bytes({0xA4, 0xA2}) + "NI--21";
        const Expected want = oracle(input, true, flags);
        for (size_t room : {size_t{7}, size_t{4096}, size_t{1} << 16})
            expect_run(run_iconv("UTF-16LE", "EUC-JP-WUK-RESTORE", input, SIZE_MAX, room), want,
                       "lead " + std::to_string(lead) + " room " + std::to_string(room));
    }
}

// Input handed over in pieces, split at every byte of a short input and in
// pieces of several sizes for longer ones. A restoring variant restores a
// form only when the whole form lies in one call's input, so it runs whole.
TEST(GconvAdapter, InputInPiecesMatchesStreamConverter) {
    std::mt19937 rng(1717);
    for (bool text : {true, false})
        for (const VariantCase &v : kVariantCases) {
            if (v.flags & FLAG_MASK_RESTORE) continue;
            const std::string from = source_name(text, v.suffix);
            for (int round = 0; round < 4; ++round) {
                const std::string input = text ? without_form_texts(random_text(rng, round == 0 ? 40 : 400), v.flags)
                                               : random_process_code(rng, round == 0 ? 20 : 200);
                const Expected want = oracle(input, text, v.flags);
                const Expected want8{from_utf16(want.out, "UTF-8"), want.error, want.position, want.irreversible};
                for (size_t piece : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{7}, size_t{64}}) {
                    const std::string what = from + " piece " + std::to_string(piece);
                    expect_run(run_iconv("UTF-16LE", from.c_str(), input, piece, 37), want, what);
                    expect_run(run_iconv("UTF-8", from.c_str(), input, piece, 37), want8, what + " UTF-8");
                    if (::testing::Test::HasFailure()) return;
                }
            }
        }
}

// Chains through INTERNAL to targets that are not UTF-16LE. SHIFT_JIS lacks
// row 13's circled one: the chain stops at its first byte exactly, however
// the output is cut, so the step's pass was re-run to where the next step
// stopped.
TEST(GconvAdapter, ChainStopsWhereTheNextStepStops) {
    const std::string circled = bytes({0xAD, 0xA1});
    const std::string before = "abc" + bytes({0xA4, 0xA2, 0x8E, 0xB1}) + "def";
    const std::string input = before + circled + "xyz" + bytes({0xB0, 0xA1});
    for (size_t room = 1; room <= 64; ++room) {
        const IconvRun r = run_iconv("SHIFT_JIS", "EUC-JP-WUK", input, SIZE_MAX, room);
        EXPECT_EQ(r.error, EILSEQ) << room;
        EXPECT_EQ(r.position, before.size()) << room;
        EXPECT_EQ(r.out, "abc" + bytes({0x82, 0xA0, 0xB1}) + "def") << room;
    }
    const IconvRun wide = run_iconv("SHIFT_JIS", "WCHAR_T-EUCJP",
                                    value_bytes({'a', eucjp::build_value(1, 0xAD, 0xA1), 'b'}));
    EXPECT_EQ(wide.error, EILSEQ);
    EXPECT_EQ(wide.position, 4u);
    EXPECT_EQ(wide.out, "a");

    const Expected want = oracle(before + "xyz", true, 0);
    for (const char *to : {"UTF-16BE", "UTF-8", "EUC-JP"})
        for (size_t room : {size_t{1}, size_t{3}, size_t{4096}}) {
            const IconvRun r = run_iconv(to, "EUC-JP-WUK", before + "xyz", SIZE_MAX, room);
            EXPECT_EQ(r.error, 0) << to;
            EXPECT_EQ(r.out, from_utf16(want.out, to)) << to << " room " << room;
        }
}

// A hex form that the next step takes only in part (its output full) is
// finished by the next call, without its first units again.
TEST(GconvAdapter, HexFormCutByTheNextStepsOutput) {
    const std::string input = bytes({'a', 0xA0, 'b', 0xA9, 0xA1, 'c'});
    const std::string want = from_utf16(oracle(input, true, FLAG_ILLEGAL_REPLACE_HEX | FLAG_NON_IDENTICAL_REPLACE_HEX).out,
                                        "UTF-8");
    ASSERT_EQ(want.substr(0, 8), "aIL--A0b");
    for (const char *to : {"UTF-8", "UTF-16BE", "SHIFT_JIS"}) {
        const std::string expected = run_iconv(to, "UTF-8", want).out;
        for (size_t room = 1; room <= 30; ++room) {
            const IconvRun r = run_iconv(to, "EUC-JP-WUK-HEX", input, SIZE_MAX, room);
            EXPECT_EQ(r.error, 0) << to << " room " << room;
            EXPECT_EQ(r.out, expected) << to << " room " << room;
        }
    }
}

// //IGNORE skips what glibc's EUC-JP-MS skips, wherever the two agree on
// what is valid, and reports success as it does; unmapped cells are
// dropped as icvconv -c drops them.
TEST(GconvAdapter, IgnoreSkipsAsEucJpMs) {
    const std::string cases[] = {
        bytes({0xA1, 0x41}), bytes({0x8E, 0x41}), bytes({0x8E, 0xA0}), bytes({0x8F, 0x41}),
        bytes({0x8F, 0xA1, 0xA0}), bytes({0xA1, 0xA0}), bytes({0xA1, 0xFF}), bytes({0xA0}), bytes({0xFF}),
        bytes({0xA1, 0x8E}), bytes({0x8E, 0x8E, 0xB1}), bytes({0xFE, 0x41}), bytes({0x80}), bytes({0x9F}),
        bytes({0xA1, 0x80}), bytes({0x8F, 0x80}), bytes({0xB0, 0xA1, 0xA0, 0xA4, 0xA2}),
    };
    for (const std::string &c : cases) {
        const std::string input = "x" + c + "Z" + c + "z";
        for (const char *to : {"UTF-16LE//IGNORE", "UTF-8//IGNORE"}) {
            const IconvRun ours = run_iconv(to, "EUC-JP-WUK", input);
            const IconvRun peer = run_iconv(to, "EUC-JP-MS", input);
            EXPECT_EQ(ours.out, peer.out) << to;
            EXPECT_EQ(ours.error, peer.error) << to << " " << testing::PrintToString(c);
            EXPECT_EQ(ours.position, input.size());
        }
    }
    // Cut at the end: EINVAL, as without //IGNORE.
    const IconvRun cut = run_iconv("UTF-16LE//IGNORE", "EUC-JP-WUK", bytes({'a', 0xA0, 0xB0}));
    EXPECT_EQ(cut.error, EINVAL);
    EXPECT_EQ(cut.position, 2u);
    EXPECT_EQ(cut.out, u16({'a'}));
    // Unmapped cells and illegal values are dropped, as icvconv -c drops them.
    const std::string text = bytes({'a', 0xA9, 0xA1, 'b', 0xFF, 'c'});
    const Expected c = oracle(text, true, with_omit(0));
    const IconvRun r = run_iconv("UTF-16LE//IGNORE", "EUC-JP-WUK", text);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.error, 0);
    const std::string wide = value_bytes({'a', 0x40000080u, 'b', eucjp::build_value(1, 0xA9, 0xA1), 'c'});
    const IconvRun w = run_iconv("UTF-8//IGNORE", "WCHAR_T-EUCJP", wide);
    EXPECT_EQ(w.out, "abc");
    EXPECT_EQ(w.error, 0);
    EXPECT_EQ(w.position, wide.size());
}

// iconv(cd, NULL, NULL, &out, &left) reaches every step: a stateful target
// after the adapter writes its return to the initial state.
TEST(GconvAdapter, ResetReachesTheRestOfTheChain) {
    iconv_t cd = iconv_open("ISO-2022-JP", "EUC-JP-WUK");
    ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
    std::string in = bytes({'a', 0xA4, 0xA2});
    char out[64];
    for (int pass = 0; pass < 2; ++pass) {
        char *ip = in.data(), *op = out;
        size_t il = in.size(), ol = sizeof out;
        ASSERT_EQ(iconv(cd, &ip, &il, &op, &ol), 0u);
        ASSERT_EQ(iconv(cd, nullptr, nullptr, &op, &ol), 0u);
        EXPECT_EQ(std::string(out, static_cast<size_t>(op - out)), "a\x1b$B$\"\x1b(B") << pass;
    }
    // The reset without output drops the chain's state: no escape follows.
    char *ip = in.data(), *op = out;
    size_t il = in.size(), ol = sizeof out;
    ASSERT_EQ(iconv(cd, &ip, &il, &op, &ol), 0u);
    ASSERT_EQ(iconv(cd, nullptr, nullptr, nullptr, nullptr), 0u);
    ip = in.data(), il = in.size();
    char *start = op;
    ASSERT_EQ(iconv(cd, &ip, &il, &op, &ol), 0u);
    EXPECT_EQ(std::string(start, static_cast<size_t>(op - start)), "a\x1b$B$\"");
    iconv_close(cd);
}

// The step is shared: many iconv_t on it, in many threads at once, each
// getting its own results.
TEST(GconvAdapter, ManyDescriptorsInThreads) {
    std::mt19937 rng(99);
    std::vector<std::string> inputs;
    std::vector<Expected> wants;
    for (int i = 0; i < 8; ++i) {
        inputs.push_back(without_form_texts(random_text(rng, 300), FLAG_ILLEGAL_REPLACE_HEX | FLAG_NON_IDENTICAL_REPLACE_HEX));
        wants.push_back(oracle(inputs.back(), true, FLAG_ILLEGAL_REPLACE_HEX | FLAG_NON_IDENTICAL_REPLACE_HEX));
        wants.back().out = from_utf16(wants.back().out, "UTF-8");
        ASSERT_EQ(wants.back().error, 0);
    }
    expect_shared_in_threads("UTF-8", "EUC-JP-WUK-HEX", inputs, wants, 13, 29);
}

// The samples, each to UTF-16LE as its expected file has it.
TEST(GconvAdapter, Samples) {
    struct Sample {
        const char *input;
        const char *from;
        const char *expected;
    };
    const Sample samples[] = {
        {"kana_kanji.eucjp", "EUC-JP-WUK", "kana_kanji.utf16le"},
        {"halfwidth_katakana.eucjp", "EUC-JP-WUK", "halfwidth_katakana.utf16le"},
        {"jisx0212.eucjp", "EUC-JP-WUK", "jisx0212.utf16le"},
        {"user_defined.eucjp", "EUC-JP-WUK", "user_defined.utf16le"},
        {"vendor_rows.eucjp", "EUC-JP-WUK", "vendor_rows.utf16le"},
        {"unmapped.eucjp", "EUC-JP-WUK", "unmapped.utf16le"},
        {"unmapped.eucjp", "EUC-JP-WUK-HEX", "unmapped.hex.utf16le"},
        {"illegal.wchar", "WCHAR_T-EUCJP-HEX", "illegal.hex.utf16le"},
        {"illegal.wchar", "WCHAR_T-EUCJP-REPLACE", "illegal.replace.utf16le"},
        {"restore.wchar", "WCHAR_T-EUCJP-RESTORE", "restore.utf16le"},
    };
    auto slurp = [](const std::string &name) {
        std::ifstream f(std::string(WUK_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    };
    for (const Sample &s : samples) {
        const IconvRun r = run_iconv("UTF-16LE", s.from, slurp(s.input));
        EXPECT_EQ(r.error, 0) << s.input;
        EXPECT_EQ(r.out, slurp(s.expected)) << s.input << " " << s.from;
    }
}

// The whole of edict, through iconv(3) to UTF-16LE and to UTF-8, against
// icvconv's converter.
TEST(GconvAdapter, Edict) {
    std::string input;
    if (!whole_edict(input)) GTEST_SKIP() << kEdictPath << " is absent (Debian package edict)";
    const Expected want = oracle(input, true, 0);
    expect_run(run_iconv("UTF-16LE", "EUC-JP-WUK", input, SIZE_MAX, input.size() * 2 + 64), want, "edict UTF-16LE",
               true);
    const Expected want8{from_utf16(want.out, "UTF-8"), want.error, want.position, want.irreversible};
    expect_run(run_iconv("UTF-8", "EUC-JP-WUK", input, 1 << 20, 32768), want8, "edict UTF-8");
}
