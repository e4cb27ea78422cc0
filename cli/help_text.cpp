// The --help text: every option, with an example; and the --usage synopsis.
#include "cli/help_text.h"

namespace icvconv {

// Holds the text as one raw string literal, so line breaks and indentation reach the terminal
// exactly as typed, and the first closing parenthesis followed directly by a double quote would
// end it. main prints it with fputs, so a percent sign needs no doubling and the final newline has
// to be in the text. The included header's extern declaration gives this const array external
// linkage; without it the name would be local to this file and main could not link to it. Figures
// are typed by hand: 8388608 values is BufferSizes::string_limit, 32 << 20 bytes at 4 bytes each,
// and 1 MiB is kParallelFrom in workers().
const char kHelpText[] = R"(Usage: icvconv [OPTION]... [FILE]...
Convert Japanese EUC text, or the eucJP wide-character process code, to
UTF-16LE (no byte-order mark) through the wchar_t-eucJP_TO_UTF-16LE module,
or on to UTF-8 (-t UTF-8); or the way back, UTF-8 or UTF-16LE to EUC-JP
text or process code, through UTF-16LE_TO_eucJP or UTF-16LE_TO_wchar_t-eucJP.
FILEs are read one after the other as one stream; with no FILE, or when
FILE is -, standard input is read. A FILE that cannot be opened or read is
named on standard error and left out, the others are converted, and the exit
status is 1.

Encodings, as iconv(1) names them (case, '-' and '_' do not matter):
  -f, --from-code=NAME  EUC-JP text: EUC-JP (eucJP, EUC_JP), UJIS, X-EUC-JP,
                          EUCJIS, csEUCPkdFmtJapanese (the default); or
                          eucJP process code: wchar_t-eucJP, eucJP-wchar
                          (the same as --input=wchar)
                          icvconv -f EUC-JP -t UTF-16LE text.eucjp
                        or a charset the wuk-iconv Debian package gives
                          glibc: EUC-JP-WUK (EUC-JP text), WCHAR_T-EUCJP
                          (process code), alone or with a suffix that also
                          sets the error policy:
                          -REPLACE  as --illegal=replace
                          -HEX      as --illegal=hex --non-identical=hex
                          -RESTORE  as --restore=illegal,non-identical
                          error policy options may only repeat it, and -c
                          adds nothing
                          icvconv -f EUC-JP-WUK-HEX damaged.eucjp
                        or, for the way back, UTF-8 or UTF-16LE (X-UTF-16LE,
                          UnicodeLittleUnmarked), no byte-order mark taken
                          off; -t then names EUC-JP text (the default) or
                          process code
                          icvconv -f UTF-8 -t EUC-JP text.utf8
  -t, --to-code=NAME    UTF-16LE, X-UTF-16LE or UnicodeLittleUnmarked (the
                          default); or UTF-8 (UTF8, utf-8): the module's
                          UTF-16 encoded to UTF-8 as it is written, hex
                          forms one byte a character; --restore cannot be
                          given with it (the raw bytes restored have no
                          UTF-8)
                          icvconv -t UTF-8 text.eucjp
                        from UTF-8 or UTF-16LE: EUC-JP text (EUC-JP, its
                          other names above, or EUC-JP-WUK: the same bytes)
                          or process code (wchar_t-eucJP, WCHAR_T-EUCJP),
                          with the package's suffixes as for -f (process
                          code has no -RESTORE); -t EUC-JP alone reads
                          UTF-8; any other name is a usage error
                          icvconv -f UTF-16LE -t wchar_t-eucJP text.utf16le
  -l, --list            list the names -f and -t accept, then the modules
                          found with their interface version, and exit

Input and output:
  -o, --output=FILE     write to FILE instead of standard output (- is
                          standard output); FILE is created or truncated at
                          the first byte written, or at the end of a run
                          that succeeds with no output, so a run that fails
                          before any output leaves it as it was
                          icvconv -o text.utf16le text.eucjp
      --input=FORM      eucjp (default): EUC-JP text, each character turned
                          into the process code the module's __get_eucwchar
                          gives;
                          wchar: process code, 4-byte little-endian values
                          icvconv --input=wchar codes.wchar
      --string          convert with the one-shot _icv_iconvstr instead of
                          streaming: the whole input is held in memory (at
                          most 8388608 values) and the string ends at its
                          first NUL value unless --keep-nul is given; only
                          --keep-nul, --replace-invalid and --illegal=replace
                          apply
                          icvconv --string --keep-nul name.eucjp

  -j, --jobs=N          convert on N threads (0: one per CPU): the input is
                          cut just after newlines and the pieces' output
                          written in order, byte for byte what one thread
                          writes (default: one per CPU for input over
                          1 MiB or a pipe, one for a smaller file; always
                          one with --string)
                          icvconv -j 0 -o big.utf16le big.eucjp

Error policy (default: stop at the first illegal or incomplete input; on
the way back also at a character the target has no cell for):
  -c                    omit what cannot be converted: the same as
                          --illegal=discard --non-identical=discard, each
                          unless named; an incomplete character at the end
                          of the input is dropped too
                          icvconv -c -o text.utf16le damaged.eucjp
      --illegal=WHAT    illegal input: a process-code value that is no
                          character, an invalid EUC-JP byte sequence, or
                          on the way back UTF-8 that is not well formed or
                          a surrogate alone; under discard and hex also
                          a character cut by the end of the input:
                          error    stop with a message (exit status 1)
                          discard  drop it
                          hex      write IL--XX for each of its bytes, a form
                                   a later conversion can restore
                          replace  write U+FFFD for each of its bytes (the
                                   module's replace-invalid flag, so an
                                   incomplete tail is replaced too); on
                                   the way back '?', which also stands for
                                   a character without a cell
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
                          hex      write NI--XX for each byte of it: of the
                                   character in text, of its 4-byte value
                                   in process code, of the character in the
                                   input on the way back
                          skip     the transliterate flag: counted, skipped
                        on the way back, characters without a cell in the
                          target: keep stops there (exit status 1) unless
                          --illegal=replace or --replace-invalid writes '?'
                        where either option writes hex forms, the first
                          letter of form text already in the input (IL--41)
                          is written as the form of its own bytes, so that
                          restoring gives the text back
                          icvconv --non-identical=hex --stats text.eucjp
      --restore=LIST    turn hex forms in the input back into the raw byte
                          XX: LIST is illegal, non-identical or both,
                          comma-separated (none: off); the module accepts
                          either prefix once any is named
                          icvconv --input=wchar --restore=illegal forms.wchar
                          (the way back restores into EUC-JP text only)
      --keep-nul        with --string: convert NUL values and go on (a
                          usage error without --string)

Module and reports:
      --module-dir=DIR  load the module from DIR only (default: the
                          directory in WUK_ICONV_MODULE_DIR, then the module
                          directory of icvconv's own tree: build/PRESET/modules
                          for build/PRESET/cli/icvconv, the installed module
                          directory (PREFIX/lib/TRIPLET/gconv/wuk-iconv unless
                          configured otherwise) for an installed
                          PREFIX/bin/icvconv)
                          icvconv --module-dir=build/i386/modules a.eucjp
      --stats           report on standard error: characters read,
                          irreversible conversions (unmapped characters and
                          replacements) and where the first was, invalid
                          EUC-JP bytes handled, UTF-16 units (or UTF-8,
                          EUC-JP bytes, process-code values) written;
                          without it, and with no
                          --non-identical choice, one line tells how many
                          characters had no Unicode counterpart and became
                          U+FFFD
                          icvconv --stats -o /dev/null text.eucjp
      --progress        draw a progress bar on standard error when it is a
                          terminal; it counts input whose output is written
  -s, --silent          no messages about the input's faults (illegal or
                          incomplete input, the NUL that ends a --string
                          run, the count of characters that became U+FFFD);
                          the exit status still tells, and other errors are
                          still reported
      --verbose         write "FILE:" on standard error as each named FILE
                          is opened
  -h, -?, --help        show this help and exit
      --usage           show a short usage message and exit
  -V, --version         show the version and the module found, and exit

Short options bundle (-sc); long options may be abbreviated while unambiguous.

Exit status: 0 converted, 1 a conversion error (the output converted
before it is kept) or a FILE left out, 2 a usage error, a read error within
a file, an output that cannot be written or a module that cannot be loaded.

Example: show a file as UTF-8 and its count of unmapped characters:
  icvconv -t UTF-8 --stats text.eucjp
)";

// A second, hand-kept list of the options: one added, renamed or given another choice has to be
// changed both here and in kHelpText, since nothing derives either text from the other. The first
// bracket bundles the short options that take no value, while -f, -t, -o and -j stand apart
// because each needs one. main writes it to standard output for Action::usage and exits with
// kExitOk, unless with_stdout_checked finds that the output did not arrive, which gives
// kExitTrouble. Like the longer text it relies on the header's extern declaration for its linkage
// and carries its own last newline.
const char kUsageText[] = R"(Usage: icvconv [-cls?hV] [-f NAME] [-t NAME] [-o FILE] [-j N]
            [--from-code=NAME] [--to-code=NAME] [--output=FILE] [--jobs=N]
            [--input=eucjp|wchar] [--illegal=error|discard|hex|replace]
            [--replace-invalid] [--non-identical=keep|discard|hex|skip]
            [--restore=illegal,non-identical] [--string] [--keep-nul]
            [--module-dir=DIR] [--list] [--stats] [--progress] [--silent]
            [--verbose] [--help] [--usage] [--version] [FILE...]
)";

}  // namespace icvconv
