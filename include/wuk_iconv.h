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

/* Everything declared below is exported by the module. */
#if defined(__GNUC__)
#pragma GCC visibility push(default)
#endif

/* ---- Module entry points ------------------------------------------------ */

extern const int32_t _lib_version; /* interface version, 1 */

icv_state *_icv_open(void);
icv_state *_icv_open_attr(int flags, void *reserved);
void _icv_close(icv_state *cd);
int _icv_iconvctl(icv_state *cd, int request, int *arg);
size_t _icv_iconv(icv_state *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                  size_t *outbytesleft);
size_t _icv_iconvstr(char *inarray, size_t *inlen, char *outarray, size_t *outlen, int flags);

/* ---- Shared helpers ----------------------------------------------------- */

/* Descriptor allocation without module defaults. */
icv_state *__icv_open_attr(int flags);

/* Error policy. The offending bytes are the n bytes before *inbuf. */
int __icv_illegal(const unsigned char **inbuf, size_t *inbytesleft, unsigned char **outbuf,
                  size_t *outbytesleft, icv_state *cd, int n);
int __icv_non_identical(const unsigned char **inbuf, unsigned char **outbuf,
                        size_t *outbytesleft, icv_state *cd, int n);
int __icv_invalid(const unsigned char **inbuf, unsigned char **outbuf, size_t *outbytesleft,
                  icv_state *cd);

/* Each module's binding of the writer families for its own target. */
int __replace_hex(int byte, const unsigned char **inbuf, unsigned char **outbuf,
                  size_t *outbytesleft, icv_state *cd, int hex_flags);
int __replace_invalid(const unsigned char **inbuf, unsigned char **outbuf,
                      size_t *outbytesleft, icv_state *cd);

/* Hex replacement writers, one per kind of target. */
int __replace_hex_utf32(int byte, const unsigned char **inbuf, unsigned char **outbuf,
                        size_t *outbytesleft, icv_state *cd, int hex_flags);
int __replace_hex_ascii(int byte, const unsigned char **inbuf, unsigned char **outbuf,
                        size_t *outbytesleft, icv_state *cd, int hex_flags);
int __replace_hex_iso2022jp(int byte, const unsigned char **inbuf, unsigned char **outbuf,
                            size_t *outbytesleft, icv_state *cd, int hex_flags);
int __replace_hex_wchar(int byte, const unsigned char **inbuf, unsigned char **outbuf,
                        size_t *outbytesleft, icv_state *cd, int hex_flags);

/* Invalid-character replacement writers. */
int __replace_invalid_utf32(const unsigned char **inbuf, unsigned char **outbuf,
                            size_t *outbytesleft, icv_state *cd);
int __replace_invalid_ascii(unsigned char **outbuf, size_t *outbytesleft, icv_state *cd);
int __replace_invalid_iso2022jp(unsigned char **outbuf, size_t *outbytesleft, icv_state *cd);
int __replace_invalid_wchar(unsigned char **outbuf, size_t *outbytesleft, icv_state *cd);

/* Hex restoration readers: *inbuf stands just past the unit I or N. */
int __restore_hex_wchar(const unsigned char **inbuf, size_t *inbytesleft, unsigned char **outbuf,
                        size_t *outbytesleft, icv_state *cd);
int __restore_hex_ascii(const unsigned char **inbuf, size_t *inbytesleft, unsigned char **outbuf,
                        size_t *outbytesleft, icv_state *cd);
int __restore_hex_ucs(const unsigned char **inbuf, size_t *inbytesleft, unsigned char **outbuf,
                      size_t *outbytesleft, icv_state *cd);

/* Escape-sequence history. */
void __clearbuf(esc_buf *buf);
void __putbuf(esc_buf *buf, int byte);
int __cmpbuf(esc_buf *buf, const unsigned char *seq, int len);
int __next_of_esc_seq(const unsigned char **inbuf, unsigned char **outbuf, size_t *outbytesleft,
                      icv_state *cd, int hex_flags);

/* Process-code readers and builders. */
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
