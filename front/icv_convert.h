/*
 * icv_convert.h - a whole stream through a loaded wchar_t-eucJP_TO_UTF-16LE
 * module: EUC-JP text (or eucJP process code) in, UTF-16LE out, in fixed
 * buffers, with the failure located by its byte offset in the input.
 *
 * This is the converter behind icvconv, with the same options and reports.
 * Text is turned into process code a block at a time; the values are those
 * the module's __get_eucwchar builds, which is checked against the loaded
 * module when a run starts. Characters and hex forms cut by a read are
 * completed by the next one, so the output never depends on how the input
 * arrives.
 *
 * EUC-JP text is read as eucjp_text.h splits it; a byte that starts no
 * character there (A0, FF, a lead byte without its trail) is invalid input,
 * handled by the module's illegal-input policy one byte at a time.
 */
#ifndef ICV_CONVERT_H
#define ICV_CONVERT_H

#include "icv_convert_types.h"
#include "icv_host.h"

#ifdef __cplusplus
extern "C" {
#endif

/* All defaults: EUC-JP text, no flags, streaming, one worker. */
void icv_convert_default_options(icv_convert_options *options);

/* Converts the whole input read through `read`, writing through `write`;
 * both get `context`. Everything converted before a failure is written
 * before it returns. Returns report->outcome. */
int icv_convert_stream(const icv_module *module, const icv_convert_options *options, icv_read_fn read,
                       icv_write_fn write, void *context, icv_convert_report *report);

#ifdef __cplusplus
}
#endif

#endif /* ICV_CONVERT_H */
