// The module's helpers called directly with fuzzed cursors, descriptor
// fields and room: the EUC and PCK readers, the three hex restorers, the
// three policy entries, the replacement and hex writers of every target,
// and the process-code builders. The first input byte picks the helper.
#include <cstddef>
#include <cstdint>

#include "fuzz/builder_checks.h"
#include "fuzz/helper_input.h"
#include "fuzz/policy_checks.h"
#include "fuzz/reader_checks.h"
#include "fuzz/restorer_checks.h"
#include "fuzz/writer_checks.h"

namespace {

using namespace fuzz;

constexpr size_t kMaxInput = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const GuardedRegion in_region = make_guarded_region(kMaxInput + 64);
    static const GuardedRegion out_region = make_guarded_region(1024);
    const HelperInput h = read_helper_input(data, size);
    if (h.bytes.size() > kMaxInput) return -1;

    icv_state *cd = open_helper_descriptor(h);
    const auto first = static_cast<uint8_t>(h.hex_flags), second = static_cast<uint8_t>(h.hex_flags >> 8);
    switch (h.helper % 12) {
    case 0: fuzz_reader(h, cd, in_region, out_region, Decoding::Euc); break;
    case 1: fuzz_reader(h, cd, in_region, out_region, Decoding::Pck); break;
    case 2: fuzz_restorer(h, cd, in_region, out_region, Restorer::ProcessCode); break;
    case 3: fuzz_restorer(h, cd, in_region, out_region, Restorer::Bytes1); break;
    case 4: fuzz_restorer(h, cd, in_region, out_region, Restorer::Ucs2); break;
    case 5: fuzz_policy(h, cd, in_region, out_region, PolicyEntry::Illegal); break;
    case 6: fuzz_policy(h, cd, in_region, out_region, PolicyEntry::NonIdentical); break;
    case 7: fuzz_policy(h, cd, in_region, out_region, PolicyEntry::Invalid); break;
    case 8: fuzz_invalid_writer(h, cd, in_region, out_region); break;
    case 9: fuzz_hex_writer(h, cd, in_region, out_region); break;
    case 10: fuzz_euc_builder(h.byte_arg, first, second); break;
    default: fuzz_pck_builder(h.byte_arg, first, second); break;
    }
    _icv_close(cd);
    return 0;
}
