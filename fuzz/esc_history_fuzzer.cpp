// The escape-sequence history: a descriptor with an esc_buf attached is
// fed bytes with __putbuf; after each byte one of the history's users is
// called for it with fuzzed hex flags and output room. The hex writers
// must write the replayed designation's forms (in this module's binding,
// UTF-16) and then the byte's own form, or nothing at all; the lookup and
// the window comparison must match the documented history.
//
// Input: u8 setup bits, u8 user, u32 flags, u32 hex flags, u8 room count
// (low three bits) and that many u8 rooms, u8 comparison length, nine
// comparison bytes, u8 fill of the buffer before __clearbuf, then the bytes
// to feed (at most 64 are used).
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz/byte_reader.h"
#include "fuzz/cursor_check.h"
#include "fuzz/esc_history_model.h"
#include "fuzz/policy_model.h"
#include "fuzz/writer_checks.h"

namespace {

using namespace fuzz;

enum EscSetup : uint8_t {
    kEscBigEndian = 0x01,  // little_endian = 0
    kEscDetached = 0x02,   // esc_history stays null: no replay at all
};

enum class User { Ascii, Unicode, ProcessCode, Binding, Iso2022jp, NextOfEscSeq, NonIdentical, Compare };
constexpr int kUsers = 8;

struct EscInput {
    uint8_t setup;
    User user;
    uint32_t flags;
    int32_t hex_flags;
    std::vector<size_t> rooms;
    int compare_len;
    uint8_t compare_seq[9];
    uint8_t fill;
    Bytes feed;
};

EscInput read_esc_input(const uint8_t *data, size_t size) {
    ByteReader r{data, size};
    EscInput e;
    e.setup = take_u8(r);
    e.user = static_cast<User>(take_u8(r) % kUsers);
    e.flags = take_u32(r);
    e.hex_flags = static_cast<int32_t>(take_u32(r));
    const int rooms = take_u8(r) & 7;
    for (int i = 0; i < rooms; ++i) e.rooms.push_back(take_u8(r));
    if (e.rooms.empty()) e.rooms.push_back(255);
    e.compare_len = take_u8(r) % 10;
    for (uint8_t &b : e.compare_seq) b = take_u8(r);
    e.fill = take_u8(r);
    e.feed = take_rest(r);
    if (e.feed.size() > 64) e.feed.resize(64);
    return e;
}

// The forms in the writer's own characters.
Bytes forms_as(User user, const Bytes &chars, const icv_state *cd) {
    Bytes out;
    switch (user) {
    case User::Ascii: return chars;
    case User::ProcessCode:
        for (uint8_t ch : chars) append(out, {ch, 0, 0, 0});
        return out;
    default: {
        ModelOutput model = start_output(model_of(cd));
        for (uint8_t ch : chars) put_unicode(model, ch);
        return model.bytes;
    }
    }
}

// The replayed designation as this module's binding writes it (UTF-16),
// with the caller's prefix.
Bytes replay_of(const HistoryModel &history, const icv_state *cd, int hex_flags) {
    if (cd->esc_history == nullptr || (hex_flags & HEX_NO_ESC_SEQ)) return {};
    const Bytes *seq = model_match(history);
    if (seq == nullptr) return {};
    Bytes chars;
    for (uint8_t b : *seq) append(chars, hex_form_chars(b, (hex_flags & ~HEX_NO_ESC_SEQ) != 0));
    return forms_as(User::Unicode, chars, cd);
}

void check_writer(const EscInput &e, icv_state *cd, const HistoryModel &history, uint8_t byte, size_t room,
                  const GuardedRegion &in_region, const GuardedRegion &out_region) {
    // The policy entry takes the last one to four bytes fed; the writers
    // take the most recent byte.
    const bool policy = e.user == User::NonIdentical;
    const int n = policy ? std::min(1 + (e.hex_flags & 3), static_cast<int>(history.bytes.size())) : 1;
    const uint8_t *offending = policy ? history.bytes.data() + history.bytes.size() - n : &byte;
    const uint8_t *in = place_at_guard(in_region, offending, static_cast<size_t>(n)) + n;
    const Cursors before{in, 0, guarded_tail(out_region, room), room};
    HelperExpectation x;
    const bool non_identical = (e.hex_flags & ~HEX_NO_ESC_SEQ) != 0;
    switch (e.user) {
    case User::Iso2022jp:  // never looks at the history
        if (cd->shift_state != 0) append(x.output, kDesignateRoman);
        append(x.output, hex_form_chars(byte, non_identical));
        break;
    case User::NonIdentical:  // under hex replacement: one replay, then each byte's form
        if ((cd->behavior & FLAG_NON_IDENTICAL_REPLACE_HEX) && !(cd->behavior & FLAG_NON_IDENTICAL_DISCARD)) {
            x.output = replay_of(history, cd, HEX_NON_IDENTICAL);
            Bytes chars;
            for (int k = 0; k < n; ++k) append(chars, hex_form_chars(offending[k], true));
            append(x.output, forms_as(User::Unicode, chars, cd));
        }
        break;
    default:
        x.output = replay_of(history, cd, e.hex_flags);
        append(x.output, forms_as(e.user, hex_form_chars(byte, non_identical), cd));
        break;
    }
    x = with_room(x, room);

    const int32_t count_before = cd->non_identical_count;
    Cursors after = before;
    errno = 0;
    int result = 0;
    switch (e.user) {
    case User::Ascii:
        result = __replace_hex_ascii(byte, &after.in, &after.out, &after.out_left, cd, e.hex_flags);
        break;
    case User::Unicode:
        result = __replace_hex_utf32(byte, &after.in, &after.out, &after.out_left, cd, e.hex_flags);
        break;
    case User::ProcessCode:
        result = __replace_hex_wchar(byte, &after.in, &after.out, &after.out_left, cd, e.hex_flags);
        break;
    case User::Binding: result = __replace_hex(byte, &after.in, &after.out, &after.out_left, cd, e.hex_flags); break;
    case User::Iso2022jp:
        result = __replace_hex_iso2022jp(byte, &after.in, &after.out, &after.out_left, cd, e.hex_flags);
        break;
    default: result = __icv_non_identical(&after.in, &after.out, &after.out_left, cd, n); break;
    }
    check_cursors(before, after, before.out, result, -1, errno, x);
    const int32_t expected_count = e.user == User::NonIdentical ? count_before + 1 : count_before;
    require(cd->non_identical_count == expected_count, "history users: count");
}

// The lookup on its own commits each form that fits: on E2BIG, the whole
// forms written so far stay.
void check_lookup(const EscInput &e, icv_state *cd, const HistoryModel &history, size_t room,
                  const GuardedRegion &out_region) {
    // The lookup itself ignores HEX_NO_ESC_SEQ; only the prefix matters.
    const Bytes expected = replay_of(history, cd, e.hex_flags & ~HEX_NO_ESC_SEQ);
    unsigned char *out = guarded_tail(out_region, room);
    unsigned char *cursor = out;
    size_t left = room;
    const unsigned char *in = nullptr;
    errno = 0;
    const int result = __next_of_esc_seq(&in, &cursor, &left, cd, e.hex_flags);
    const int error = errno;
    require(canary_intact(out), "lookup: nothing written before the output");
    const size_t written = room - left;
    require(cursor == out + written, "lookup: output cursor and room agree");
    constexpr size_t kFormBytes = 12;  // six UTF-16 units
    if (expected.size() <= room) {
        require(result == 0 && written == expected.size(), "lookup: whole replay");
    } else {
        require(result == -1 && error == E2BIG, "lookup: E2BIG");
        require(written == room / kFormBytes * kFormBytes, "lookup: the whole forms that fit");
    }
    require(written == 0 || std::memcmp(out, expected.data(), written) == 0, "lookup: the replayed forms");
}

void check_compare(const EscInput &e, esc_buf *buf, const HistoryModel &history, const GuardedRegion &in_region) {
    const uint8_t *seq = place_at_guard(in_region, e.compare_seq, static_cast<size_t>(e.compare_len));
    const int result = __cmpbuf(buf, seq, e.compare_len);
    const int expected = model_compare(history, e.compare_seq, e.compare_len);
    require(result == expected, "compare: the window before the most recent byte");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const GuardedRegion in_region = make_guarded_region(64);
    static const GuardedRegion out_region = make_guarded_region(1024);
    const EscInput e = read_esc_input(data, size);

    icv_state *cd = _icv_open_attr(static_cast<int>(e.flags), nullptr);
    require(cd != ICV_OPEN_FAILED, "open");
    if (e.setup & kEscBigEndian) cd->little_endian = 0;

    esc_buf buf;
    std::memset(&buf, e.fill, sizeof buf);
    __clearbuf(&buf);
    require(buf.count == 0, "cleared history is empty");
    for (uint8_t b : buf.bytes) require(b == 0, "cleared history is zeroed");
    if (!(e.setup & kEscDetached)) cd->esc_history = &buf;

    HistoryModel history;
    for (size_t i = 0; i < e.feed.size(); ++i) {
        const uint8_t byte = e.feed[i];
        __putbuf(&buf, byte);
        model_put(history, byte);
        require(buf.count == static_cast<int8_t>(history.bytes.size()) &&
                    std::memcmp(buf.bytes, history.bytes.data(), history.bytes.size()) == 0,
                "history holds the last eight bytes, oldest first");
        const size_t room = e.rooms[i % e.rooms.size()];
        if (e.user == User::Compare)
            check_compare(e, &buf, history, in_region);
        else if (e.user == User::NextOfEscSeq) {
            if (cd->esc_history != nullptr) check_lookup(e, cd, history, room, out_region);
        } else
            check_writer(e, cd, history, byte, room, in_region, out_region);
    }
    _icv_close(cd);
    return 0;
}
