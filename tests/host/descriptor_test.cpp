// Open, close and the control requests, through the loaded module.
#include <gtest/gtest.h>

#include <cerrno>

#include "tests/support/loaded_module.h"

namespace {

// Checks the descriptor's life cycle through the loaded module: the fields set by opening, the
// errno set by closing null, and the effect of each control request on the behavior word. The open
// tests compare the module's own entry points with the shared allocator beneath them. The control
// cases come from a table, each starting from a new descriptor so that one request cannot
// influence the next. Descriptors opened by hand are closed by hand.
TEST(Open, DescriptorHasUnicodeDefaults) {
    Descriptor d;
    ASSERT_NE(d.cd, ICV_OPEN_FAILED);
    EXPECT_EQ(d->shift_state, 0);
    EXPECT_EQ(d->spare_word, 0u);
    EXPECT_EQ(d->bom_written, 1);
    EXPECT_EQ(d->little_endian, 1);
    EXPECT_EQ(d->non_identical_count, 0);
    EXPECT_EQ(d->behavior, 0u);
    EXPECT_EQ(d->replacement_char, 0xFFFDu);
    EXPECT_EQ(d->query_word, 0);
    EXPECT_EQ(d->string_mode, 0);
    EXPECT_EQ(d->esc_history, nullptr);
}

TEST(Open, PlainOpenEqualsOpenAttrWithZero) {
    icv_state *cd = loaded_module().open();
    ASSERT_NE(cd, ICV_OPEN_FAILED);
    EXPECT_EQ(cd->behavior, 0u);
    EXPECT_EQ(cd->little_endian, 1);
    loaded_module().close(cd);
}

TEST(Open, FlagsAreStoredWhateverTheSecondArgument) {
    int dummy;
    // A null and a non-null pointer must both leave the flags exactly as given.
    for (void *second : {static_cast<void *>(nullptr), static_cast<void *>(&dummy)}) {
        icv_state *cd = loaded_module().open_attr(0x1002, second);
        ASSERT_NE(cd, ICV_OPEN_FAILED);
        EXPECT_EQ(cd->behavior, 0x1002u);
        loaded_module().close(cd);
    }
}

// Called directly, the allocator stores the flags and leaves the other fields checked here at
// zero. The values 1, 1 and 0xFFFD seen in the defaults test are therefore added by the module's
// own open.
TEST(Open, SharedAllocationSetsNoModuleDefaults) {
    auto open_attr = fn<decltype(&__icv_open_attr)>("__icv_open_attr");
    icv_state *cd = open_attr(0x0202);
    ASSERT_NE(cd, ICV_OPEN_FAILED);
    EXPECT_EQ(cd->behavior, 0x0202u);
    EXPECT_EQ(cd->bom_written, 0);
    EXPECT_EQ(cd->little_endian, 0);
    EXPECT_EQ(cd->replacement_char, 0u);
    loaded_module().close(cd);
}

TEST(Close, NullDescriptorSetsEbadf) {
    errno = 0;
    loaded_module().close(nullptr);
    EXPECT_EQ(errno, EBADF);
}

// The exported symbol and the host's copy of the version must agree.
TEST(Version, WordIsOne) {
    const auto *version = static_cast<const int32_t *>(icv_host_symbol(&loaded_module(), "_lib_version"));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(*version, 1);
    EXPECT_EQ(loaded_module().version, 1);
}

struct ControlCase {
    const char *name;
    uint32_t behavior;
    int request;
    int arg;  // in; -1 left untouched marks "not written"
    int result;
    int arg_after;
    uint32_t behavior_after;
};

// Placed in arg before the request; finding it there afterwards shows that nothing was written, as
// with requests 0, 8 and -1.
constexpr int kUntouched = 0x5A5A5A5A;

// Setting discard replaces the whole word, so 0x1002 becomes 0x0900, while clearing removes those
// two bits and keeps the rest, so 0x0902 becomes 0x0002. Either bit alone makes the get request
// answer 1. Getting the behavior gives the word both as the result and through arg.
const ControlCase kControlCases[] = {
    {"get behavior", 0x0202, CTL_GET_BEHAVIOR, kUntouched, 0x0202, 0x0202, 0x0202},
    {"get discard, illegal bit", 0x0100, CTL_GET_DISCARD, kUntouched, 0, 1, 0x0100},
    {"get discard, non-identical bit", 0x0800, CTL_GET_DISCARD, kUntouched, 0, 1, 0x0800},
    {"get discard, none", 0x1200, CTL_GET_DISCARD, kUntouched, 0, 0, 0x1200},
    {"get transliterate, set", 0x4000, CTL_GET_TRANSLITERATE, kUntouched, 0, 1, 0x4000},
    {"get transliterate, clear", 0x1800, CTL_GET_TRANSLITERATE, kUntouched, 0, 0, 0x1800},
    {"set behavior", 0x0002, CTL_SET_BEHAVIOR, 0x3400, 0, 0x3400, 0x3400},
    {"set discard assigns", 0x1002, CTL_SET_DISCARD, 1, 0, 1, 0x0900},
    {"clear discard", 0x0902, CTL_SET_DISCARD, 0, 0, 0, 0x0002},
    {"set transliterate refused", 0x0002, CTL_SET_TRANSLITERATE, 1, -1, 1, 0x0002},
    {"get query word", 0x0002, CTL_GET_QUERY_WORD, kUntouched, 0, 0, 0x0002},
    {"request 0 ignored", 0x0002, 0, kUntouched, 0, kUntouched, 0x0002},
    {"request 8 ignored", 0x0002, 8, kUntouched, 0, kUntouched, 0x0002},
    {"negative request ignored", 0x0002, -1, kUntouched, 0, kUntouched, 0x0002},
};

TEST(Control, EveryRequest) {
    for (const ControlCase &c : kControlCases) {
        SCOPED_TRACE(c.name);
        Descriptor d(static_cast<int>(c.behavior));
        int arg = c.arg;
        errno = 0;
        EXPECT_EQ(loaded_module().iconvctl(d.cd, c.request, &arg), c.result);
        EXPECT_EQ(arg, c.arg_after);
        EXPECT_EQ(d->behavior, c.behavior_after);
        // The refused request must set ENOTSUP, and the others must leave the errno cleared above
        // alone.
        EXPECT_EQ(errno, c.request == CTL_SET_TRANSLITERATE ? ENOTSUP : 0);
    }
}

}  // namespace
