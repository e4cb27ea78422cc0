// The --help text: every option, with an example.
#include "help_text.h"

namespace icvconv {

const char kHelpText[] = R"(Usage: icvconv [OPTION]... [FILE]...
Convert Japanese EUC text, or the eucJP wide-character process code, to
UTF-16LE (no byte-order mark) through the wchar_t-eucJP_TO_UTF-16LE module.
FILEs are read one after the other as one stream; with no FILE, or when
FILE is -, standard input is read.

Input and output:
  -o, --output=FILE     write to FILE instead of standard output
                          icvconv -o text.utf16le text.eucjp
      --input=FORM      eucjp (default): EUC-JP text, each character turned
                          into process code by the module's __get_eucwchar;
                          wchar: process code, 4-byte little-endian values
                          icvconv --input=wchar codes.wchar
      --string          convert with the one-shot _icv_iconvstr instead of
                          streaming: the whole input is held in memory (at
                          most 8388608 values) and the string ends at its
                          first NUL value unless --keep-nul is given; only
                          --keep-nul, --replace-invalid and --illegal=replace
                          apply
                          icvconv --string --keep-nul name.eucjp

Error policy (default: stop at the first illegal or incomplete input):
      --illegal=WHAT    illegal input: a process-code value that is no
                          character, or an invalid EUC-JP byte sequence:
                          error    stop with a message (exit status 1)
                          discard  drop it
                          hex      write IL--XX for each of its bytes, a form
                                   a later conversion can restore
                          replace  write U+FFFD for each of its bytes (the
                                   module's replace-invalid flag, so an
                                   incomplete tail is replaced too)
                          icvconv --illegal=hex damaged.eucjp
      --replace-invalid input cut short at the end of the input becomes one
                          U+FFFD; without another --illegal choice illegal
                          input is replaced too
                          icvconv --replace-invalid --illegal=discard part.eucjp
      --non-identical=WHAT
                        characters without an identical Unicode character
                          (unmapped cells):
                          keep     write U+FFFD (default)
                          discard  drop it
                          hex      write NI--XX for each byte of its 4-byte
                                   process-code value
                          skip     the transliterate flag: counted, skipped
                          icvconv --non-identical=hex --stats text.eucjp
      --restore=LIST    turn hex forms in the input back into the raw byte
                          XX: LIST is illegal, non-identical or both,
                          comma-separated (none: off); the module accepts
                          either prefix once any is named
                          icvconv --input=wchar --restore=illegal forms.wchar
      --keep-nul        with --string: convert NUL values and go on

Module and reports:
      --module-dir=DIR  load the module from DIR only (default: the
                          directory in WUK_ICONV_MODULE_DIR, the installed
                          module directory, the build tree's)
                          icvconv --module-dir=build/i386/modules a.eucjp
      --list            list the modules found in the search directories
                          with their interface version, and exit
      --stats           report on standard error: characters read,
                          irreversible conversions (unmapped characters and
                          replacements), invalid EUC-JP bytes handled,
                          UTF-16 units written
                          icvconv --stats -o /dev/null text.eucjp
      --progress        draw a progress bar on standard error when it is a
                          terminal
  -h, --help            show this help and exit
  -V, --version         show the version and the module found, and exit

Exit status: 0 converted, 1 a conversion error (the output converted
before it is kept), 2 a usage error, an unreadable file, an output that
cannot be written or a module that cannot be loaded.

Example: show a file as UTF-8 and its count of unmapped characters:
  icvconv --stats text.eucjp | iconv -f UTF-16LE -t UTF-8
)";

}  // namespace icvconv
