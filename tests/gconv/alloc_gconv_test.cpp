// A step is shared and glibc frees nothing per iconv_t: once a step is
// loaded, opening, converting with and closing further descriptors on it
// allocates nothing in the adapter or the module. This executable's own
// malloc, calloc and realloc (exported, so the loaded objects bind to them)
// count the calls that come from the address ranges of those two objects.
#include <gtest/gtest.h>
#include <iconv.h>
#include <link.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" void *__libc_malloc(size_t size);
extern "C" void *__libc_calloc(size_t count, size_t size);
extern "C" void *__libc_realloc(void *p, size_t size);

namespace {

struct Range {
    uintptr_t begin = 0, end = 0;
};
Range watched[2];
unsigned long from_watched = 0;

void count(const void *caller) {
    const auto a = reinterpret_cast<uintptr_t>(caller);
    for (const Range &r : watched)
        if (a >= r.begin && a < r.end) ++from_watched;
}

// The executable mappings of the adapter and of the module.
int find_objects(dl_phdr_info *info, size_t, void *) {
    const char *name = info->dlpi_name;
    int slot = -1;
    if (std::strstr(name, "/EUC-JP-WUK.so") != nullptr) slot = 0;
    if (std::strstr(name, "/wchar_t-eucJP_TO_UTF-16LE.so") != nullptr) slot = 1;
    if (slot < 0) return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &ph = info->dlpi_phdr[i];
        if (ph.p_type == PT_LOAD && (ph.p_flags & PF_X))
            watched[slot] = {info->dlpi_addr + ph.p_vaddr, info->dlpi_addr + ph.p_vaddr + ph.p_memsz};
    }
    return 0;
}

std::string convert(const char *to, const char *from, std::string input) {
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << from << " to " << to;
    if (cd == reinterpret_cast<iconv_t>(-1)) return "";
    std::string out;
    char buffer[64];  // a hex form of each byte of a value fits
    char *in = input.data();
    size_t left = input.size();
    while (left > 0) {
        char *o = buffer;
        size_t room = sizeof buffer;
        const size_t n = iconv(cd, &in, &left, &o, &room);
        out.append(buffer, static_cast<size_t>(o - buffer));
        if (n == static_cast<size_t>(-1) && errno != E2BIG) break;
    }
    iconv_close(cd);
    return out;
}

}  // namespace

extern "C" {
void *malloc(size_t size) {
    count(__builtin_return_address(0));
    return __libc_malloc(size);
}
void *calloc(size_t n, size_t size) {
    count(__builtin_return_address(0));
    return __libc_calloc(n, size);
}
void *realloc(void *p, size_t size) {
    count(__builtin_return_address(0));
    return __libc_realloc(p, size);
}
}

TEST(GconvAllocation, NothingPerDescriptorOnceTheStepIsLoaded) {
    setenv("GCONV_PATH", WUK_GCONV_DIR, 0);
    const std::string text = std::string("ab\xA4\xA2\xA9\xA1\xA0IL--A4\x8E\xB1\xAD\xA1", 15) + "\xB0";
    const char *pairs[][2] = {
        {"UTF-16LE", "EUC-JP-WUK"},      {"UTF-8", "EUC-JP-WUK-HEX"},        {"SHIFT_JIS", "EUC-JP-WUK-REPLACE"},
        {"UTF-16LE", "EUC-JP-WUK-RESTORE"}, {"UTF-16BE//IGNORE", "EUC-JP-WUK"}, {"UTF-8", "WCHAR_T-EUCJP-HEX"},
        // The way back, the same text read as each source.
        {"EUC-JP-WUK-HEX", "UTF-8"},        {"WCHAR_T-EUCJP-REPLACE", "UTF-16LE"}, {"EUC-JP-WUK", "ISO-8859-1"},
    };
    // Each pair's first open loads the adapter, the module and the steps.
    iconv_t held[std::size(pairs)];
    for (size_t i = 0; i < std::size(pairs); ++i) {
        held[i] = iconv_open(pairs[i][0], pairs[i][1]);
        ASSERT_NE(held[i], reinterpret_cast<iconv_t>(-1)) << pairs[i][1];
    }
    dl_iterate_phdr(find_objects, nullptr);
    ASSERT_NE(watched[0].end, 0u) << "the adapter is not loaded";
    ASSERT_NE(watched[1].end, 0u) << "the module is not loaded";

    from_watched = 0;
    for (int round = 0; round < 3; ++round)
        for (const auto &pair : pairs) convert(pair[0], pair[1], text);
    EXPECT_EQ(from_watched, 0u);

    // The count sees the adapter: a step not loaded yet is set up with an
    // allocation of its own.
    iconv_t fresh = iconv_open("UCS-4", "WCHAR_T-EUCJP-REPLACE");
    ASSERT_NE(fresh, reinterpret_cast<iconv_t>(-1));
    EXPECT_GT(from_watched, 0u);
    iconv_close(fresh);
    for (iconv_t cd : held) iconv_close(cd);
}
