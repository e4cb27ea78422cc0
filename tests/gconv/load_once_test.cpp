// The adapter loads, checks and looks into each of its modules once per
// process: no later iconv_open, whatever the variant or the direction, and
// no reload of the adapter by glibc's module cache, opens a module or looks
// up a symbol in it again.
// This executable's own dlopen and dlsym (exported, so the adapter binds to
// them; glibc's gconv loads converters through calls of its own) count the
// calls and hand them on to the C library's.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

unsigned long module_opens = 0;
unsigned long text_module_opens = 0;     // UTF-16LE to EUC-JP text
unsigned long process_module_opens = 0;  // UTF-16LE to process code
unsigned long lookups = 0;

using DlopenFn = void *(*)(const char *, int);
using DlsymFn = void *(*)(void *, const char *);

DlopenFn real_dlopen() {
    static DlopenFn f = reinterpret_cast<DlopenFn>(dlvsym(RTLD_NEXT, "dlopen", "GLIBC_2.34"));
    return f;
}

DlsymFn real_dlsym() {
    static DlsymFn f = reinterpret_cast<DlsymFn>(dlvsym(RTLD_NEXT, "dlsym", "GLIBC_2.34"));
    return f;
}

}  // namespace

extern "C" void *dlopen(const char *file, int mode) {
    if (file != nullptr && std::strstr(file, "/wchar_t-eucJP_TO_UTF-16LE.so") != nullptr) ++module_opens;
    if (file != nullptr && std::strstr(file, "/UTF-16LE_TO_eucJP.so") != nullptr) ++text_module_opens;
    if (file != nullptr && std::strstr(file, "/UTF-16LE_TO_wchar_t-eucJP.so") != nullptr) ++process_module_opens;
    return real_dlopen()(file, mode);
}

extern "C" void *dlsym(void *handle, const char *name) {
    ++lookups;
    return real_dlsym()(handle, name);
}

namespace {

const bool kEnvironmentSet = [] {
    setenv("GCONV_PATH", WUK_GCONV_DIR, 1);
    return true;
}();

// Opens a descriptor for the pair, converts "abc" and closes it.
bool converts(const char *to, const char *from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char input[] = "abc", out[32];
    char *in = input, *op = out;
    size_t inleft = 3, outleft = sizeof out;
    const bool ok = iconv(cd, &in, &inleft, &op, &outleft) == 0 && inleft == 0;
    iconv_close(cd);
    return ok;
}

// Opens and closes glibc's own converters: each release passes over the
// unused adapter in glibc's module cache, which unloads it after two.
void use_other_converters() {
    for (const char *from : {"EUC-JP-MS", "ISO-8859-2", "KOI8-R", "CP1251"}) EXPECT_TRUE(converts("UTF-16LE", from));
}

TEST(GconvLoadOnce, ModuleOpenedAndLookedIntoOnce) {
    ASSERT_TRUE(converts("UTF-16LE", "EUC-JP-WUK"));
    EXPECT_EQ(module_opens, 1u);
    const unsigned long first_lookups = lookups;
    EXPECT_GT(first_lookups, 0u);
    for (int round = 0; round < 20; ++round) {
        use_other_converters();
        for (const char *from : {"EUC-JP-WUK", "EUC-JP-WUK-HEX", "EUC-JP-WUK-REPLACE"})
            for (const char *to : {"UTF-16LE", "UTF-8"}) EXPECT_TRUE(converts(to, from)) << from << " to " << to;
    }
    EXPECT_EQ(module_opens, 1u);
    EXPECT_EQ(lookups, first_lookups);
}

TEST(GconvLoadOnce, BackModulesOpenedAndLookedIntoOnce) {
    ASSERT_TRUE(converts("EUC-JP-WUK", "UTF-8"));
    ASSERT_TRUE(converts("WCHAR_T-EUCJP", "UTF-8"));
    EXPECT_EQ(text_module_opens, 1u);
    EXPECT_EQ(process_module_opens, 1u);
    const unsigned long first_lookups = lookups;
    for (int round = 0; round < 20; ++round) {
        use_other_converters();
        for (const char *to : {"EUC-JP-WUK", "EUC-JP-WUK-HEX", "WCHAR_T-EUCJP-REPLACE"})
            for (const char *from : {"UTF-8", "ISO-8859-1"}) EXPECT_TRUE(converts(to, from)) << from << " to " << to;
    }
    EXPECT_EQ(text_module_opens, 1u);
    EXPECT_EQ(process_module_opens, 1u);
    EXPECT_EQ(lookups, first_lookups);
}

}  // namespace
