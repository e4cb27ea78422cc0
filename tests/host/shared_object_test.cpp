// The built shared object as a loader sees it: exactly the exported names,
// the right architecture, nothing needed but libc (nor by the gconv
// adapter), no C++ runtime.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string run(const std::string &command) {
    std::string out;
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

std::set<std::string> words_of_lines(const std::string &text, int column) {
    std::set<std::string> words;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i <= column && fields >> field; ++i)
            if (i == column) words.insert(field);
    }
    return words;
}

const std::set<std::string> kExports = {
    "_lib_version", "_icv_open", "_icv_open_attr", "_icv_close", "_icv_iconvctl", "_icv_iconv", "_icv_iconvstr",
    "__icv_open_attr", "__icv_illegal", "__icv_non_identical", "__icv_invalid", "__replace_hex",
    "__replace_invalid", "__replace_hex_utf32", "__replace_hex_ascii", "__replace_hex_iso2022jp",
    "__replace_hex_wchar", "__replace_invalid_utf32", "__replace_invalid_ascii", "__replace_invalid_iso2022jp",
    "__replace_invalid_wchar", "__restore_hex_wchar", "__restore_hex_ascii", "__restore_hex_ucs", "__clearbuf",
    "__putbuf", "__cmpbuf", "__next_of_esc_seq", "__read_eucwchar", "__get_eucwchar", "__read_pckwchar",
    "__get_pckwchar",
};

const std::string kModule = WUK_MODULE_FILE;

TEST(SharedObject, ExportsExactlyTheInterface) {
    // "nm -D --defined-only" prints: value type name
    const auto defined = words_of_lines(run("nm -D --defined-only '" + kModule + "'"), 2);
    ASSERT_FALSE(defined.empty()) << "nm found no symbols in " << kModule;
    EXPECT_EQ(defined, kExports);
}

// The shared objects this project ships: loaded into programs that know
// nothing of C++, each needs the C library alone.
TEST(SharedObject, EachNeedsOnlyLibc) {
    for (const std::string &file : {kModule, std::string(WUK_ADAPTER_FILE)}) {
        SCOPED_TRACE(file);
        const std::string dynamic = run("readelf -d '" + file + "'");
        std::set<std::string> needed;
        std::istringstream lines(dynamic);
        std::string line;
        while (std::getline(lines, line)) {
            const auto open = line.find("Shared library: [");
            if (open != std::string::npos) needed.insert(line.substr(open + 17, line.find(']') - open - 17));
        }
        ASSERT_NE(dynamic.find("(NEEDED)"), std::string::npos) << "readelf found no dynamic section";
        if (WUK_SANITIZED) {
            // The sanitizers' runtimes are linked, and the instrumented
            // text layer, built with exceptions for the host library, takes
            // the C++ runtime's unwinding into the adapter.
            if (file != kModule) continue;
            for (const std::string &lib : needed) {
                EXPECT_EQ(lib.find("libstdc++"), std::string::npos) << lib;
            }
            continue;
        }
        EXPECT_EQ(needed, std::set<std::string>{"libc.so.6"});
    }
}

TEST(SharedObject, UsesNoCxxRuntime) {
    const auto undefined = words_of_lines(run("nm -D --undefined-only '" + kModule + "'"), 1);
    for (std::string name : undefined) {
        name = name.substr(0, name.find('@'));
        EXPECT_EQ(name.rfind("_Z", 0), std::string::npos) << "C++ symbol needed: " << name;
        // __cxa_finalize is libc's, referenced weakly by the C start-up files.
        if (name != "__cxa_finalize") {
            EXPECT_EQ(name.find("__cxa_"), std::string::npos) << name;
        }
        EXPECT_EQ(name.find("__gxx_personality"), std::string::npos) << name;
    }
    // Static constructors and type information would show as local symbols.
    const std::string all = run("nm '" + kModule + "'");
    EXPECT_EQ(all.find("_GLOBAL__sub_I"), std::string::npos);
    EXPECT_EQ(all.find(" _ZTI"), std::string::npos);
}

TEST(SharedObject, IsElfForItsArchitecture) {
    const std::string header = run("readelf -h '" + kModule + "'");
    if (WUK_ARCH_I386) {
        EXPECT_NE(header.find("ELF32"), std::string::npos) << header;
        EXPECT_NE(header.find("Intel 80386"), std::string::npos) << header;
    } else {
        EXPECT_NE(header.find("ELF64"), std::string::npos) << header;
    }
    EXPECT_NE(header.find("DYN"), std::string::npos) << header;
}

TEST(SharedObject, TablesAreReadOnly) {
    if (WUK_SANITIZED) GTEST_SKIP() << "sanitizers add writable data of their own";
    // No writable data: every table and string sits in a read-only section.
    const std::string sections = run("size -A '" + kModule + "'");
    std::istringstream lines(sections);
    std::string name;
    unsigned long size = 0;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        if (!(f >> name >> size)) continue;
        if (name == ".data" || name == ".bss") {
            EXPECT_LE(size, 16u) << name << " holds " << size << " bytes";
        }
    }
}

// Allocated writable sections by name and size, from "readelf -SW":
// [Nr] Name Type Address Off Size ES Flg ...
std::vector<std::pair<std::string, unsigned long>> writable_sections(const std::string &file = kModule) {
    std::vector<std::pair<std::string, unsigned long>> found;
    std::istringstream lines(run("readelf -SW '" + file + "'"));
    std::string line;
    while (std::getline(lines, line)) {
        const auto close = line.find(']');
        if (line.find("  [") != 0 || close == std::string::npos) continue;
        std::istringstream f(line.substr(close + 1));
        std::string name, type, address, offset, size, entry, flags;
        if (!(f >> name >> type >> address >> offset >> size >> entry >> flags)) continue;
        if (flags.find('W') != std::string::npos && flags.find('A') != std::string::npos)
            found.emplace_back(name, std::stoul(size, nullptr, 16));
    }
    return found;
}

TEST(SharedObject, AddsNoInitializersOrWritableData) {
    if (WUK_SANITIZED) GTEST_SKIP() << "sanitizers add initializers and data of their own";
    // What the object had before the kernels were chosen at load: the C
    // start-up files' one .init_array and .fini_array entry and a word or two
    // of .data and .bss. The kernel choice adds a relocation, not a
    // constructor: libgcc's CPU table would show here.
    const unsigned long word = WUK_ARCH_I386 ? 4 : 8;
    const std::set<std::string> expected = {".init_array", ".fini_array", ".data.rel.ro", ".dynamic",
                                            ".got",        ".got.plt",    ".data",        ".bss"};
    unsigned long data_and_bss = 0;
    const auto sections = writable_sections();
    ASSERT_FALSE(sections.empty());
    for (const auto &[name, size] : sections) {
        EXPECT_EQ(expected.count(name), 1u) << "writable section " << name << " of " << size << " bytes";
        if (name == ".init_array") {
            EXPECT_LE(size, word);
        }
        if (name == ".data" || name == ".bss") data_and_bss += size;
        // Relocated pointers only (the kernel list), read-only once loaded.
        if (name == ".data.rel.ro") {
            EXPECT_LE(size, 16 * word);
        }
    }
    EXPECT_LE(data_and_bss, 2 * word);
}

TEST(SharedObject, PicksItsKernelWhenLoaded) {
    if (WUK_SANITIZED) GTEST_SKIP() << "sanitizer builds may resolve differently";
    // One ifunc relocation, on a symbol no one outside can name.
    const std::string relocations = run("readelf -rW '" + kModule + "'");
    EXPECT_NE(relocations.find(WUK_ARCH_I386 ? "R_386_IRELATIVE" : "R_X86_64_IRELATIVE"), std::string::npos);
    EXPECT_EQ(run("nm -D '" + kModule + "'").find("convert_ordinary"), std::string::npos);
}

// The modules from UTF-16LE: the forward module's names but the Unicode
// writers of its own unit; libc alone; no C++ runtime, no initializer, no
// writable data beyond the start-up files' and the relocations'.
class FromUtf16leObject : public testing::TestWithParam<const char *> {};

TEST_P(FromUtf16leObject, ExportsTheFamilyButTheUnicodeWriters) {
    std::set<std::string> expected = kExports;
    expected.erase("__replace_hex_utf32");
    expected.erase("__replace_invalid_utf32");
    EXPECT_EQ(words_of_lines(run("nm -D --defined-only '" + std::string(GetParam()) + "'"), 2), expected);
}

TEST_P(FromUtf16leObject, NeedsOnlyLibcAndNoCxxRuntime) {
    const std::string file = GetParam();
    const std::string dynamic = run("readelf -d '" + file + "'");
    std::set<std::string> needed;
    std::istringstream lines(dynamic);
    std::string line;
    while (std::getline(lines, line)) {
        const auto open = line.find("Shared library: [");
        if (open != std::string::npos) needed.insert(line.substr(open + 17, line.find(']') - open - 17));
    }
    if (!WUK_SANITIZED) {
        EXPECT_EQ(needed, std::set<std::string>{"libc.so.6"});
    }
    for (std::string name : words_of_lines(run("nm -D --undefined-only '" + file + "'"), 1)) {
        name = name.substr(0, name.find('@'));
        EXPECT_EQ(name.rfind("_Z", 0), std::string::npos) << name;
        if (name != "__cxa_finalize") {
            EXPECT_EQ(name.find("__cxa_"), std::string::npos) << name;
        }
    }
    const std::string all = run("nm '" + file + "'");
    EXPECT_EQ(all.find("_GLOBAL__sub_I"), std::string::npos);
    EXPECT_EQ(all.find(" _ZTI"), std::string::npos);
    EXPECT_NE(run("readelf -h '" + file + "'").find(WUK_ARCH_I386 ? "Intel 80386" : "ELF64"), std::string::npos);
}

TEST_P(FromUtf16leObject, AddsNoInitializersOrWritableData) {
    if (WUK_SANITIZED) GTEST_SKIP() << "sanitizers add initializers and data of their own";
    const unsigned long word = WUK_ARCH_I386 ? 4 : 8;
    const std::set<std::string> allowed = {".init_array", ".fini_array", ".data.rel.ro", ".dynamic",
                                           ".got",        ".got.plt",    ".data",        ".bss"};
    unsigned long data_and_bss = 0;
    for (const auto &[name, size] : writable_sections(GetParam())) {
        EXPECT_EQ(allowed.count(name), 1u) << "writable section " << name << " of " << size << " bytes";
        if (name == ".init_array") {
            EXPECT_LE(size, word);
        }
        if (name == ".data" || name == ".bss") data_and_bss += size;
    }
    EXPECT_LE(data_and_bss, 2 * word);
}

INSTANTIATE_TEST_SUITE_P(Modules, FromUtf16leObject, testing::Values(WUK_TO_EUCJP_FILE, WUK_TO_WCHAR_FILE),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.index == 0 ? "ToEucjp" : "ToWchar");
                         });

}  // namespace
