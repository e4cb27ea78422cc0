/*
 * wuk_iconv.h - the binary interface of the eucJP process code to UTF-16LE
 * conversion module and of the conversion-error library it shares with the
 * other modules of its family.
 *
 * Everything here is plain C: the host framework loads the module with
 * dlopen() and looks these names up undecorated.
 */
#ifndef WUK_ICONV_H
#define WUK_ICONV_H

#include <stddef.h>
#include <stdint.h>
#include <wchar.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Last eight input bytes of a module whose input switches code sets with
 * escape sequences; oldest first. */
typedef struct esc_buf {
    uint8_t bytes[8];
    int8_t count; /* 0-8 */
} esc_buf;

/* The conversion descriptor: ten 32-bit words in the i386 product. */
typedef struct icv_state {
    int32_t shift_state;         /* ISO-2022-JP output designation, read only */
    uint32_t spare_word;         /* zeroed at open, unused */
    int32_t bom_written;         /* 1: no byte-order mark pending */
    int32_t little_endian;       /* 1: UTF-16 output low byte first */
    int32_t non_identical_count; /* characters not converted to themselves */
    uint32_t behavior;           /* FLAG_* bits */
    uint32_t replacement_char;   /* written for invalid input */
    int32_t query_word;          /* reported by CTL_GET_QUERY_WORD */
    int32_t string_mode;         /* 1 inside _icv_iconvstr */
    esc_buf *esc_history;        /* null in this module */
} icv_state;

/* Behaviour flags (icv_state.behavior); values fixed by the host. */
enum {
    FLAG_KEEP_NUL = 0x0001,
    FLAG_REPLACE_INVALID = 0x0002,
    FLAG_ILLEGAL_DISCARD = 0x0100,
    FLAG_ILLEGAL_REPLACE_HEX = 0x0200,
    FLAG_ILLEGAL_RESTORE_HEX = 0x0400,
    FLAG_NON_IDENTICAL_DISCARD = 0x0800,
    FLAG_NON_IDENTICAL_REPLACE_HEX = 0x1000,
    FLAG_NON_IDENTICAL_RESTORE_HEX = 0x2000,
    FLAG_NON_IDENTICAL_TRANSLITERATE = 0x4000
};

/* Flag groups tested together. */
enum {
    /* some illegal-input handling chosen (0x0302) */
    FLAG_MASK_ILLEGAL = FLAG_ILLEGAL_DISCARD | FLAG_ILLEGAL_REPLACE_HEX | FLAG_REPLACE_INVALID,
    /* some hex restoration chosen (0x2400) */
    FLAG_MASK_RESTORE = FLAG_ILLEGAL_RESTORE_HEX | FLAG_NON_IDENTICAL_RESTORE_HEX,
    /* some non-identical handling chosen (0x5800) */
    FLAG_MASK_NON_IDENTICAL =
        FLAG_NON_IDENTICAL_DISCARD | FLAG_NON_IDENTICAL_REPLACE_HEX | FLAG_NON_IDENTICAL_TRANSLITERATE,
    /* both discard bits (0x0900) */
    FLAG_MASK_DISCARD = FLAG_ILLEGAL_DISCARD | FLAG_NON_IDENTICAL_DISCARD,
    /* the flags _icv_iconvstr honours; it masks off every other bit (0x0003) */
    FLAG_MASK_STRING = FLAG_KEEP_NUL | FLAG_REPLACE_INVALID
};

/* Control requests, the second argument of _icv_iconvctl. */
enum {
    CTL_GET_BEHAVIOR = 1,
    CTL_GET_DISCARD = 2,
    CTL_GET_TRANSLITERATE = 3,
    CTL_SET_BEHAVIOR = 4,
    CTL_SET_DISCARD = 5,
    CTL_SET_TRANSLITERATE = 6,
    CTL_GET_QUERY_WORD = 7
};

/* hex_flags: the last argument of the hex replacement writers. */
enum {
    HEX_NON_IDENTICAL = 0x01, /* prefix "NI--" instead of "IL--" */
    HEX_NO_ESC_SEQ = 0x10     /* skip the escape-history lookup */
};

/* The failure value of the open entry points: the all-ones pointer. */
#define ICV_OPEN_FAILED ((icv_state *)(intptr_t)-1)

/* The failure value of _icv_iconv and _icv_iconvstr. */
#define ICV_FAILED ((size_t)-1)

/* Bytes of one process-code value: the unit the readers consume. */
#define ICV_PROCESS_CODE_BYTES 4

/* The most UTF-16LE output one process-code value can cause: a hex form of
 * six units ("IL--XX", "NI--XX") for each of its bytes. */
#define ICV_MAX_OUTPUT_PER_VALUE (ICV_PROCESS_CODE_BYTES * 6 * 2)

/* Everything declared below is exported by the module. */
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/* ---- Module entry points ------------------------------------------------
 *
 * _icv_open_attr opens a descriptor with the behaviour flags given and the
 * module's defaults (UTF-16LE, no byte-order mark, U+FFFD as replacement
 * character); on failure it returns ICV_OPEN_FAILED with errno ENOMEM.
 * _icv_close frees it (EBADF for a null descriptor). _icv_iconvctl answers
 * and obeys the CTL_* requests; CTL_SET_TRANSLITERATE fails with ENOTSUP.
 *
 * _icv_iconv converts 4-byte process-code values from *inbuf to UTF-16LE at
 * *outbuf and returns the descriptor's running non_identical_count, or
 * ICV_FAILED with errno E2BIG (output full), EILSEQ (an illegal value no
 * behaviour handles) or EINVAL (an incomplete value at the end, without
 * FLAG_REPLACE_INVALID). On failure the four cursors stand just behind the
 * last character converted whole, and repeating the call with more room or
 * more input continues there. A null inbuf or *inbuf is the flush call: it
 * returns 0 and changes nothing. After a handled illegal value errno holds
 * EILSEQ even when the call succeeds.
 *
 * _icv_iconvstr converts one whole string on a private descriptor, which it
 * frees on every way out. It honours only FLAG_MASK_STRING of its flags and
 * stops at the first NUL unless FLAG_KEEP_NUL is given; on return *inlen
 * holds the bytes left unconverted (the NUL and what follows it included)
 * and *outlen the room left. */

extern const int32_t _lib_version; /* interface version, 1 */

icv_state *_icv_open(void);
icv_state *_icv_open_attr(int flags, void *reserved);
void _icv_close(icv_state *cd);
int _icv_iconvctl(icv_state *cd, int request, int *arg);
size_t _icv_iconv(icv_state *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                  size_t *outbytesleft);
size_t _icv_iconvstr(char *inarray, size_t *inlen, char *outarray, size_t *outlen, int flags);

/* ---- Shared helpers -----------------------------------------------------
 *
 * What every helper below keeps to:
 * - The cursor arguments point to the caller's variables: input pointer,
 *   input bytes left, output pointer, output bytes left (or the part of
 *   them a helper takes). A helper works on copies and stores them back
 *   only when it succeeds: a helper that fails (-1, errno set) leaves every
 *   cursor as it was. Bytes it stored beyond the output pointer before
 *   failing do not count as written, and a byte-order mark that was pending
 *   stays pending.
 * - Output that does not fit fails with E2BIG.
 * - Writers never move the input pointer; some read the bytes before it.
 * - Offending input is passed as a byte count n with the input pointer,
 *   which the caller has already moved past those bytes: they are the n
 *   bytes before *inbuf, taken first to last in memory order. */

/* Descriptor allocation without module defaults: cleared, behaviour flags
 * set, no escape history. ICV_OPEN_FAILED with ENOMEM on failure. */
icv_state *__icv_open_attr(int flags);

/* Error policy. Each returns 0 when the input was dealt with (written,
 * discarded or nothing to write) and -1 when a writer failed; it never
 * sets errno itself, and writes only through the module's two bindings.
 * __icv_illegal: discard wins over hex forms (one per byte), hex forms over
 *   replacements (one per byte); with none of the three bits, or n <= 0,
 *   nothing is written. It counts nothing itself (a replacement writer
 *   may).
 * __icv_non_identical: counts the character first, whatever follows; then
 *   discard wins over hex forms ("NI--", the escape history consulted
 *   before the first byte only); with neither the character is skipped.
 *   The input pointer is never stored back.
 * __icv_invalid: one replacement character for an incomplete tail. */
int __icv_illegal(const unsigned char **inbuf, size_t *inbytesleft, unsigned char **outbuf,
                  size_t *outbytesleft, icv_state *cd, int n);
int __icv_non_identical(const unsigned char **inbuf, unsigned char **outbuf,
                        size_t *outbytesleft, icv_state *cd, int n);
int __icv_invalid(const unsigned char **inbuf, unsigned char **outbuf, size_t *outbytesleft,
                  icv_state *cd);

/* Each module's binding of the two writer families for its own target,
 * with exactly these parameter lists; the policy and the escape history
 * write through these names only. */
int __replace_hex(int byte, const unsigned char **inbuf, unsigned char **outbuf,
                  size_t *outbytesleft, icv_state *cd, int hex_flags);
int __replace_invalid(const unsigned char **inbuf, unsigned char **outbuf,
                      size_t *outbytesleft, icv_state *cd);

/* Hex replacement writers, one per kind of target. Each writes the hex form
 * of the low 8 bits of byte: "IL--" (or "NI--" when hex_flags has any bit
 * but HEX_NO_ESC_SEQ) and two upper-case digits, six characters in the
 * target's own unit. Unless the descriptor has no escape history or
 * hex_flags has HEX_NO_ESC_SEQ, the forms of the escape sequence found
 * just before the most recent input byte come first (the ISO-2022-JP
 * member never looks; it writes ESC ( J first while shift_state is not 0).
 * 0 when all of it was written, -1 otherwise. Writing a form counts
 * nothing. */
int __replace_hex_utf32(int byte, const unsigned char **inbuf, unsigned char **outbuf,
                        size_t *outbytesleft, icv_state *cd, int hex_flags);
int __replace_hex_ascii(int byte, const unsigned char **inbuf, unsigned char **outbuf,
                        size_t *outbytesleft, icv_state *cd, int hex_flags);
int __replace_hex_iso2022jp(int byte, const unsigned char **inbuf, unsigned char **outbuf,
                            size_t *outbytesleft, icv_state *cd, int hex_flags);
int __replace_hex_wchar(int byte, const unsigned char **inbuf, unsigned char **outbuf,
                        size_t *outbytesleft, icv_state *cd, int hex_flags);

/* Invalid-character replacement writers: one replacement_char in the
 * target's form; 0 when written (or nothing to write), -1 otherwise. The
 * byte, ISO-2022-JP and process-code members count the replacement first,
 * so one that does not fit is counted too. The Unicode member counts a
 * U+FFFD it writes; under a non-identical behaviour it hands U+FFFD to
 * __icv_non_identical as the one byte before *inbuf instead. */
int __replace_invalid_utf32(const unsigned char **inbuf, unsigned char **outbuf,
                            size_t *outbytesleft, icv_state *cd);
int __replace_invalid_ascii(unsigned char **outbuf, size_t *outbytesleft, icv_state *cd);
int __replace_invalid_iso2022jp(unsigned char **outbuf, size_t *outbytesleft, icv_state *cd);
int __replace_invalid_wchar(unsigned char **outbuf, size_t *outbytesleft, icv_state *cd);

/* Hex restoration readers: *inbuf stands just past the unit I or N that may
 * begin a form; the form's five further units must lie within
 * *inbytesleft, and nothing past it is read. 1: a form was restored, its
 * byte written raw and the five units consumed. 0: no form starts here;
 * nothing changed. -1: a form was found but the output has no room (E2BIG).
 * The process-code and 16-bit members take either prefix; the byte member
 * takes each under its own restore bit only. */
int __restore_hex_wchar(const unsigned char **inbuf, size_t *inbytesleft, unsigned char **outbuf,
                        size_t *outbytesleft, icv_state *cd);
int __restore_hex_ascii(const unsigned char **inbuf, size_t *inbytesleft, unsigned char **outbuf,
                        size_t *outbytesleft, icv_state *cd);
int __restore_hex_ucs(const unsigned char **inbuf, size_t *inbytesleft, unsigned char **outbuf,
                      size_t *outbytesleft, icv_state *cd);

/* Escape-sequence history, for modules whose input switches code sets by
 * escape sequences (this module attaches none). __putbuf appends a byte,
 * dropping the oldest once eight are held; a count outside 0-8 is taken as
 * an empty history. __cmpbuf compares the len bytes that end just before
 * the most recent byte with seq: 0 when equal, else the first difference,
 * or the negative start of that window when the history is too short.
 * __next_of_esc_seq writes, through __replace_hex with HEX_NO_ESC_SEQ
 * added, the forms of the first known sequence found there, and returns 0
 * when there is none, -1 when a form did not fit; the descriptor must have
 * a history. */
void __clearbuf(esc_buf *buf);
void __putbuf(esc_buf *buf, int byte);
int __cmpbuf(esc_buf *buf, const unsigned char *seq, int len);
int __next_of_esc_seq(const unsigned char **inbuf, unsigned char **outbuf, size_t *outbytesleft,
                      icv_state *cd, int hex_flags);

/* Process-code readers and builders. A reader reads one 4-byte value, byte
 * by byte (no alignment needed), and returns:
 *   ICV_PROCESS_CODE_BYTES (4): a character; *euc_code or *pck_code filled,
 *      the input moved past the value, the output untouched;
 *   0: input taken without a character - an illegal value the policy
 *      discarded or replaced, an incomplete tail replaced under
 *      FLAG_REPLACE_INVALID (with no byte left too: nothing consumed, one
 *      replacement written), or a hex form restored. The one exception:
 *      with no byte left, FLAG_REPLACE_INVALID and a non-identical hex
 *      behaviour (FLAG_NON_IDENTICAL_REPLACE_HEX without
 *      FLAG_NON_IDENTICAL_DISCARD), whose form would be of the byte before
 *      the input, nothing changes;
 *   -1: EILSEQ for an illegal value that no bit of FLAG_MASK_ILLEGAL
 *      handles, EINVAL for an incomplete value without FLAG_REPLACE_INVALID,
 *      or E2BIG from a writer.
 * The code is written only on a character. errno is set to EILSEQ before
 * the policy sees an illegal value, so it stays set when the policy
 * handles it and the result is 0. A valid I or N begins restoration only
 * under a bit of FLAG_MASK_RESTORE and with a whole form's input left.
 * The builders check nothing and never fail. */
int __read_eucwchar(uint16_t *euc_code, const unsigned char **inbuf, size_t *inbytesleft,
                    unsigned char **outbuf, size_t *outbytesleft, icv_state *cd);
wchar_t __get_eucwchar(int code_set, uint8_t first, uint8_t second);
int __read_pckwchar(uint16_t *pck_code, const unsigned char **inbuf, size_t *inbytesleft,
                    unsigned char **outbuf, size_t *outbytesleft, icv_state *cd);
wchar_t __get_pckwchar(int code_set, uint8_t first, uint8_t second);

#if defined(__GNUC__)
#pragma GCC visibility pop
#endif

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* WUK_ICONV_H */
