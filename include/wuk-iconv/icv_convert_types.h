/*
 * icv_convert_types.h - the types of icv_convert.h: the options of a run,
 * the read and write callbacks, the outcome and the report. Included by
 * icv_convert.h; a program includes that.
 */
#ifndef ICV_CONVERT_TYPES_H
#define ICV_CONVERT_TYPES_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The form of the input, which also tells the way a run converts: the
 * first two go to Unicode through wchar_t-eucJP_TO_UTF-16LE, the last two
 * come back from it through a module loaded for UTF-16LE to "eucJP" (EUC-JP
 * text) or to "wchar_t-eucJP" (process code), whose bytes are written as it
 * writes them (output stays ICV_CONVERT_UTF16LE, the default, "as the module
 * writes"). */
enum icv_convert_input {
    ICV_CONVERT_EUCJP = 0,        /* EUC-JP text */
    ICV_CONVERT_WCHAR = 1,        /* eucJP process code: 4-byte little-endian values */
    ICV_CONVERT_FROM_UTF8 = 2,    /* UTF-8, no byte-order mark taken off */
    ICV_CONVERT_FROM_UTF16LE = 3  /* UTF-16LE, no byte-order mark taken off */
};

/* The form of the output. */
enum icv_convert_output {
    ICV_CONVERT_UTF16LE = 0, /* the module's UTF-16LE units as it writes them, no byte-order mark */
    ICV_CONVERT_UTF8 = 1     /* those units as UTF-8, no byte-order mark */
};

enum icv_convert_outcome {
    ICV_CONVERTED = 0,
    ICV_CONVERSION_ERROR = 1, /* the input cannot be converted under the flags given */
    ICV_READ_ERROR = 2,       /* read returned -1 */
    ICV_WRITE_ERROR = 3,      /* write returned -1 */
    ICV_RESOURCE_ERROR = 4    /* out of memory, a module lacking a helper, input too large for string mode */
};

/* Called with the length of the input whose output has been handed to
 * write so far (a held-back character or hex form aside). */
typedef void (*icv_progress_fn)(void *context, uint64_t input_done);

/* Reads up to size bytes from stream offset `offset`; returns the count,
 * 0 at or past the end (wherever that is: input_size is only a hint), or
 * -1 on a failure. May be called from several threads at once. */
typedef ssize_t (*icv_read_at_fn)(void *context, uint64_t offset, unsigned char *buffer, size_t size);

/* The most workers a run starts. */
enum { ICV_CONVERT_JOBS_MAX = 32 };

/* The most bytes asked of one read: a larger read_size is taken as this. */
enum { ICV_CONVERT_READ_MAX = 16 << 20 };

/* Defaults: 64 KiB of text (or Unicode) per block, 256 KiB of process code, 128 KiB of
 * output, 32 MiB of process code held in string mode. A size of 0 means
 * the default; tests shrink them to put block boundaries everywhere.
 *
 * jobs: the number of workers. 1 (the default) converts on the calling
 * thread as the input arrives. 0 means one per CPU this process may run on;
 * any count is held to ICV_CONVERT_JOBS_MAX. With more than one, the input
 * is read ahead (a read that returns short is what has arrived for now: it
 * is converted and written before the next read, as one worker would, a
 * line not yet ended included) and cut into pieces just after a
 * newline (the byte 0x0A in text and UTF-8, the unit 0x000A at an even
 * offset in UTF-16LE, the value 0x0000000A in process code),
 * where no character, hex form or state crosses; each piece is converted by
 * a worker thread with a descriptor of its own and written in input order.
 * Output, outcome, message, offsets and counts are those of one worker.
 * Threads start only once a piece (256 KiB) has arrived by the time a
 * newline does; a stretch of 256 KiB without a newline (and all input after
 * it), and string mode, are converted on the calling thread. Memory stays
 * under about 1.5 MiB a worker, and under about 6.5 MiB a worker where hex
 * forms make the output more than twice the input. read,
 * write and progress are called from the calling thread only, one at a time.
 *
 * read_at and input_size: an input that can be read at any offset (a
 * regular file, with pread), of about input_size bytes. With several
 * workers each then reads its own piece in place and read is not called,
 * so that reading is shared out as well; with one worker the input is read
 * in order through read_at. The size is a hint, as a file's size is (one
 * on proc or binfmt_misc reports 0; one may grow or shrink while read):
 * pieces are cut within it, and the input ends where read_at returns 0,
 * before or after input_size, under every number of workers. Under an
 * address-space limit too small for the memory of all the workers, fewer
 * run, down to one. */
typedef struct icv_convert_options {
    int input;          /* enum icv_convert_input */
    uint32_t flags;     /* FLAG_* bits of the descriptor */
    int string_mode;    /* non-zero: one _icv_iconvstr call over the whole input */
    size_t read_size;   /* bytes asked of each read, at most ICV_CONVERT_READ_MAX */
    size_t unit_size;   /* process-code bytes per block (at least 32) */
    size_t output_size; /* output buffer (at least 336) */
    /* String mode: the most process-code bytes the whole input may give
     * (EUC-JP text split into strings by invalid bytes included); a longer
     * input is a resource error. */
    size_t string_limit;
    unsigned jobs;
    icv_progress_fn progress; /* optional; gets the context of read and write */
    icv_read_at_fn read_at;   /* optional: the input read in place, see above */
    uint64_t input_size;      /* with read_at: the length of the input, as a hint */
    /* ICV_CONVERT_UTF16LE (0, so a zeroed struct keeps the output it always
     * had) or ICV_CONVERT_UTF8. Placed last: the fields before it keep their
     * offsets. UTF-8 is encoded a block at a time as each run's output
     * buffer is handed on (each worker encodes its own piece), into a buffer
     * of 1.5 times output_size, and bytes_written counts the UTF-8 bytes.
     * The module writes characters of the Basic Multilingual Plane only, one
     * UTF-16 unit each, so every unit is encoded whole. Restoring hex forms
     * (FLAG_MASK_RESTORE) writes raw bytes, which UTF-8 cannot hold: with
     * UTF-8 those flags are a resource error before any input is read. */
    int output;
    /* Non-zero: the end of the stream is the end of the whole input (as
     * for icvconv), so a character cut by it (EUC-JP text inside a
     * multibyte character, UTF-8 inside a sequence, UTF-16LE after an odd
     * byte or at a high surrogate) is illegal input of its bytes: under
     * FLAG_ILLEGAL_REPLACE_HEX written as their IL--XX forms, which
     * restoring turns back into the bytes, under FLAG_ILLEGAL_DISCARD
     * dropped. 0 (the default, and a zeroed struct): the stream may be
     * only a part of the caller's input (a decoder that keeps a cut tail
     * for its next call), and the character is a conversion error. Either
     * way FLAG_REPLACE_INVALID writes one replacement for it. Placed last:
     * the fields before it keep their offsets. */
    int input_ends;
} icv_convert_options;

/* Fills up to size bytes (size is never 0); returns the count, 0 at the end
 * of the input, -1 on a failure. A short count is not the end: reading goes
 * on until 0 or -1. After -1 it is not called again. With several workers
 * a short count is taken as a pause in the input: what has arrived is
 * written before the next read. So a read that returns short only when no
 * more input is at hand without waiting (icvconv polls a pipe for it)
 * keeps the workers busy on a fast pipe. */
typedef ssize_t (*icv_read_fn)(void *context, unsigned char *buffer, size_t size);
/* Writes all size bytes; returns 0, or -1 on a failure, after which it is
 * not called again. */
typedef int (*icv_write_fn)(void *context, const unsigned char *data, size_t size);

enum { ICV_CONVERT_ERROR_MAX = 512 };

typedef struct icv_convert_report {
    int outcome;                       /* enum icv_convert_outcome */
    uint64_t error_offset;             /* conversion error: stream offset of the offending input */
    char error[ICV_CONVERT_ERROR_MAX]; /* conversion or resource error: what was wrong */
    uint64_t characters;               /* process-code values the module read; from Unicode, the
                                          characters taken (UTF-8 bytes but 80-BF, UTF-16LE units
                                          but DC00-DFFF: the characters
                                          of well-formed input) */
    uint64_t irreversible;             /* the module's count: unmapped characters and replacements */
    uint64_t invalid_text_bytes;       /* invalid EUC-JP bytes handed to the illegal-input policy
                                          (0 from Unicode: the module's count takes in what it replaces) */
    uint64_t incomplete_tails;         /* EUC-JP text: 1 when an incomplete character at the end was replaced,
                                          or (input_ends) written as hex forms or discarded (a process-code
                                          tail the module replaces is in irreversible) */
    uint64_t bytes_written;
    int stopped_at_nul;   /* string mode: the string ended at a NUL value */
    uint64_t nul_offset;  /* its stream offset */
    /* Where irreversible is non-zero: the stream offset of the input of the
     * first character it counts (an unmapped character, or the first input
     * replaced: an invalid byte, an illegal value, an incomplete tail),
     * as the run converted it; 0 where irreversible is 0, so irreversible
     * tells whether there is one. */
    uint64_t first_irreversible_offset;
    /* The input taken: the stream offset just after the last byte read.
     * With read_at it is where one worker's reads stop, under every number
     * of workers, so that a caller can leave a file's offset there, as one
     * worker reading it in order leaves it. (That holds where read_at
     * returns all it is asked, as pread does on a regular file, and after
     * a write failure only roughly.) The fields from
     * first_irreversible_offset on are placed last: the fields before them
     * keep their offsets. */
    uint64_t input_read;
} icv_convert_report;

#ifdef __cplusplus
}
#endif

#endif /* ICV_CONVERT_TYPES_H */
