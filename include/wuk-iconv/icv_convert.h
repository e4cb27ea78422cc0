/*
 * icv_convert.h - a whole stream through a loaded wchar_t-eucJP_TO_UTF-16LE
 * module: EUC-JP text (or eucJP process code) in, UTF-16LE (or UTF-8, see
 * options->output) out, in fixed buffers, with the failure located by its
 * byte offset in the input.
 *
 * This is the converter behind icvconv, with the same options and reports.
 * Installed as <wuk-iconv/icv_convert.h>; part of libicv_host. Load the
 * module with icv_host_load (icv_host.h) first; examples/convert_text.c is a
 * whole program.
 * Text is turned into process code a block at a time; the values are those
 * the module's __get_eucwchar builds, which icv_host_load checks once
 * (a module whose builder makes other values is refused text before any
 * read). Characters and hex forms cut by a read are
 * completed by the next one, so the output never depends on how the input
 * arrives.
 *
 * EUC-JP text is read as eucjp_text.h splits it; a byte that starts no
 * character there (A0, FF, a lead byte without its trail) is invalid input,
 * handled by the module's illegal-input policy one byte at a time.
 *
 * The way back (options->input ICV_CONVERT_FROM_UTF8 or
 * ICV_CONVERT_FROM_UTF16LE) runs the same way on a module loaded for
 * UTF-16LE to "eucJP" or "wchar_t-eucJP": UTF-16LE goes to it as it is,
 * UTF-8 decoded strictly (a sequence that is not well formed goes to the
 * module's illegal-input policy as its bytes); a character or hex form text
 * cut by a read is held back for the next. A character the module refuses
 * is reported as "cannot convert U+XXXX" at its offset.
 */
#ifndef ICV_CONVERT_H
#define ICV_CONVERT_H

#include "wuk-iconv/icv_convert_types.h"
#include "wuk-iconv/icv_host.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sets every field to its default: EUC-JP text, no flags, streaming, one
 * worker, the default sizes, UTF-16LE output. Start from it, so that fields added later keep theirs. */
void icv_convert_default_options(icv_convert_options *options);

/* Converts the whole input read through `read`, writing through `write`;
 * both get `context` and are called from the calling thread only. The run's
 * descriptor is a copy of the one the module's load opened, given
 * options->flags; the module's helpers and its builder are as the load
 * found them (icv_host.h), so a run looks nothing up and checks nothing.
 * A streaming run with one worker keeps its buffers (about half a megabyte
 * at the default sizes) for the calling thread's next run until the thread
 * ends: after a thread's first run, converting a short input allocates
 * nothing. A string-mode run, and a run with several workers, allocates its
 * buffers and frees them before it returns. Runs on different threads do
 * not meet. Everything converted before a failure is written before it
 * returns (except after a write failure). Fills *report and returns
 * report->outcome:
 *   ICV_CONVERTED         the whole input converted and written
 *   ICV_CONVERSION_ERROR  error_offset is the stream offset of the input
 *                         the flags do not allow, error says what it is
 *   ICV_READ_ERROR        read returned -1; errno is as read left it
 *   ICV_WRITE_ERROR       write returned -1; errno is as write left it
 *   ICV_RESOURCE_ERROR    error says what is missing
 * The counts are filled in whatever the outcome; after a write failure
 * only bytes_written (what was converted but not written depends on the
 * buffering, and is not reported). */
int icv_convert_stream(const icv_module *module, const icv_convert_options *options, icv_read_fn read,
                       icv_write_fn write, void *context, icv_convert_report *report);

#ifdef __cplusplus
}
#endif

#endif /* ICV_CONVERT_H */
