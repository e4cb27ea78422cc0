// The front end builds process code in line as the loaded module's
// __get_eucwchar builds it, and checks that builder before a run of text. A
// module that loads but whose builder differs from that layout at one byte
// at the end of a range (a JIS X 0208 second byte FE built as FD) is
// refused before any output, whatever the text holds.
#include <gtest/gtest.h>

#include <string>

#include "wuk-iconv/icv_convert.h"
#include "wuk-iconv/icv_host.h"
#include "tests/support/memory_stream.h"

namespace {

TEST(BuilderCheck, RefusesAModuleWhoseBuilderDiffersAtOneBoundaryByte) {
    icv_module fake;
    char error[ICV_HOST_ERROR_MAX] = "";
    const std::string path = WUK_FAKE_MODULE_DIR "/wrong-builder_TO_UTF-16LE.so";
    ASSERT_EQ(icv_host_load_file(&fake, path.c_str(), error, sizeof error), 0) << error;

    icv_convert_options options;
    icv_convert_default_options(&options);
    // Text without the byte the builder gets wrong, and with it.
    for (const std::string text : {"abc", "\xB0\xA1", "\xB0\xFE"}) {
        SCOPED_TRACE(text);
        MemoryFeed feed{.input = text};
        const StreamResult r = convert_feed(feed, options, fake);
        EXPECT_EQ(r.report.outcome, ICV_RESOURCE_ERROR);
        EXPECT_NE(std::string(r.report.error).find("__get_eucwchar builds values other than eucJP process code"),
                  std::string::npos)
            << r.report.error;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.report.characters, 0u);
    }
    icv_host_unload(&fake);
}

}  // namespace
