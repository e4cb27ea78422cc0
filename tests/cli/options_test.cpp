// Every option of icvconv through the real binary: exit status, message,
// output bytes. One row per behaviour; "@name" in arguments and expected
// messages stands for the path of the scratch file `name`.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "tests/cli/byte_strings.h"
#include "cli/help_text.h"
#include "tests/cli/icvconv_paths.h"
#include "cli/options.h"
#include "tests/cli/process_runner.h"

namespace {

// Runs the built icvconv as a child process and compares exit status, standard output, standard
// error and output file with what is expected. Most behaviour sits in a table: Behaves turns a row
// into scratch files, arguments and an environment, runs the binary once, and lets the row decide
// which checks are exact and which look for parts. The tests after the table cover what one row
// cannot hold, such as comparing two runs, walking the names that --list prints, or matching
// usage, help and man page with the known options. Tests that run the binary make their own
// scratch directory, so they share no files.
struct CliCase {
    // Becomes the last part of the test's name, as in Options/Cli.Behaves/ToUtf8, so it has to be
    // unique in the table and made of letters, digits and underscores, which is all googletest
    // accepts. Keep the fields in this order: the rows use designated initializers, and C++ takes
    // those only in the order of declaration.
    const char *name;
    // Passed in this order after the program's name; a row that leaves it out runs icvconv with no
    // arguments, as StandardInputWhenNoFile does. A name that `files` lacks, such as @absent,
    // still becomes a full path, and that is how rows name an input that does not exist.
    std::vector<std::string> args;
    // Pairs of bare name and content, without the "@". The name "empty" is special: it makes a
    // directory, and its content is ignored. A name that is used as "@name" elsewhere in the row
    // may hold only letters, digits and underscores, because substitute ends the name at anything
    // else.
    std::vector<std::pair<std::string, std::string>> files;  // written to the scratch directory
    // Empty means that the row attaches nothing to standard input, so a row cannot use this field
    // to ask for an attached but empty one. The bytes reach the child from a scratch file.
    std::string stdin_data;
    // The rows expect 1 when an input is left out or cannot be converted, and 2 for a refused
    // command line, an unusable output or a module that is not found. With --string an unreadable
    // file gives 2 and not 1, since that mode then converts nothing at all.
    int status = 0;
    // Left out, it demands that nothing appear on standard output, which the rows for refused
    // command lines and for -o FILE rely on. Bytes with a NUL among them need an explicit length,
    // as in std::string("a\0b", 3), because a plain literal would end at the NUL.
    std::string out;                   // standard output, exactly (unless out_has is given)
    // Each part may stand anywhere in the output, so a list of parts does not fix their order;
    // text joined into one part does, as in EveryBadFileIsNamedInOrder. Giving even one part gives
    // up the check that nothing else was printed.
    std::vector<std::string> err;      // parts of standard error; none: it must be empty
    // Meant for long output or output with paths in it, such as that of --help, --list and
    // --version. One entry is enough to turn off the comparison with `out`. The parts are taken
    // literally: no "@name" is replaced in them.
    std::vector<std::string> out_has;  // parts of standard output instead of the exact bytes
    // Empty means that no file is checked, not that none was written. It has to start with "@"
    // when `existing` is set, because the first character is cut off there to get the bare name.
    std::string out_file;              // "@name" whose content must be `written`
    // Compared as a whole. With out_file set, an empty value expects a file of no bytes, as in
    // OutputOfAnEmptySuccessIsTruncated.
    std::string written;
    bool module_env = true;            // false: WUK_ICONV_MODULE_DIR unset, the binary finds its own module
    // Tells an untouched file from an emptied one: with "old" before the run, "old" afterwards
    // means that icvconv left the file alone. When this is empty no file is made beforehand, so
    // the run has to create the output itself.
    std::string existing;              // the content out_file holds before the run
    // Useful only beside `err`, since a row without `err` already demands an empty standard error.
    // UnmappedNoteGivesWayToStats uses it to show that the closing note is gone while the counts
    // are printed. These parts are taken literally too.
    std::vector<std::string> err_lacks;  // parts standard error must not hold
};

// The same character in process code is 0x30001222: the low seven bits of the two bytes are packed
// as 0x24 << 7 | 0x22 = 0x1222, below 0x30000000. In UTF-16LE it is 42 30 and in UTF-8 E3 81 82.
// The rows use all four forms, so a change of character here has to be carried through to them.
const std::string kA = "\xA4\xA2";    // あ U+3042
const std::string kKa = "\xA5\xAB";   // カ U+30AB
const std::string kSun = "\xC6\xFC";  // 日 U+65E5
// Well-formed text, unlike A0 or a lone A4: it is read as one character and by default written as
// one U+FFFD, with status 0. Rows that put it next to A0 keep two policies apart, for --illegal
// acts on A0 and --non-identical on this pair. With -c --illegal=hex, A0 becomes a form and this
// character is dropped.
const std::string kUnmapped = "\xA9\xA1";
// A9 A1 packed as above: 0x29 << 7 | 0x21 = 0x14A1, with 0x30000000 on top. Its hex forms follow
// the bytes of the value, A1 14 00 30, where text input gives the forms of A9 and A1.
const uint32_t kUnmappedValue = 0x300014A1;  // its process code
// Lies in a file as 80 00 00 40. Offsets in messages count bytes, so behind one good value it is
// reported at 4, and behind two at 8.
const uint32_t kIllegal = 0x40000080;         // code set 0 with a high field
// One form per byte, low byte first, which is the order of the bytes in the file. Restoring such
// forms in sequence therefore gives the value's bytes in their old order.
const std::string kIllegalHex = hex16("IL", 0x80) + hex16("IL", 0x00) + hex16("IL", 0x00) + hex16("IL", 0x40);
// An illegal value is replaced byte by byte, so it gives four U+FFFD, while an unmapped value
// gives one. NoUnmappedNoteForReplacedProcessCode has both kinds in one input and expects five.
const std::string kReplaced4 = utf16({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD});
// Status 2 is shared by refused command lines and by trouble with the output or the module. Rows
// that want to pin the first kind list this line as a further part beside the message.
const std::string kUsageHint = "Try 'icvconv --help' for more information.";
// Over a megabyte of short lines: enough for several workers.
const std::string kLines = [] {
    std::string s;
    // Stops at the first whole line that brings the size to 1100 KiB (1,126,400 bytes) or more, so
    // the text ends in a newline and its length is no round number. Rows that append a fault work
    // out the offset from size(): in kLines + "x\n\xA0" the bad byte is at size() + 2. The text is
    // ASCII, so it serves as EUC-JP and as UTF-8 input alike, and through ascii16 as UTF-16LE.
    for (int i = 0; s.size() < (1100u << 10); ++i) s += "line " + std::to_string(i) + "\n";
    return s;
}();
// A cell without a Unicode counterpart in each code set that has them, and
// their forms.
const std::string kTextCells = "a" + kUnmapped + "b\x8E\xE0" "c\x8F\xA1\xA1" "d";
// Seven forms for three characters: A9 A1 gives two, 8E E0 two and 8F A1 A1 three. --stats counts
// characters, so the rows with this text expect 3 irreversible conversions and not 7. The lead
// bytes 8E and 8F get forms of their own; without them the forms would not spell the whole
// character.
const std::string kTextCellForms = ascii16("a") + hex16("NI", 0xA9) + hex16("NI", 0xA1) + ascii16("b") +
                                   hex16("NI", 0x8E) + hex16("NI", 0xE0) + ascii16("c") + hex16("NI", 0x8F) +
                                   hex16("NI", 0xA1) + hex16("NI", 0xA1) + ascii16("d");
// The wording that stays the same whatever the count, shared by the rows that look for the note
// and the one that demands its absence. If the message changes, change the rows that spell out the
// whole sentence as well.
const std::string kUnmappedNote = "had no Unicode counterpart";
// Begins after the verb, because the rows supply "was" for one character and "were" for two. The
// newline at the end shows that nothing follows on the same line.
const std::string kUnmappedHint =
    " written as U+FFFD (--stats shows the counts; --non-identical=discard, hex or skip avoids them)\n";

// A \x escape swallows all hex digits that follow it, so a byte before a letter from a to f is
// written as two literals: "\x9F" "b", since "\x9Fb" would be read as one number. A constant used
// in a row has to be defined above the table, because these objects are built at program start in
// the order of their definition. Where options repeat, as in OutputOptionLongAndJoined, the row
// expects the effect of the last one.
const std::vector<CliCase> kCases = {
    // ---- input forms, files, standard input, output
    {.name = "EucjpTextIsTheDefault", .args = {"@t"}, .files = {{"t", "a" + kA + kKa + kSun}},
     .out = ascii16("a") + utf16({0x3042, 0x30AB, 0x65E5})},
    {.name = "InputEucjpSpelledOut", .args = {"--input", "eucjp", "@t"}, .files = {{"t", kA}}, .out = utf16({0x3042})},
    {.name = "InputWchar", .args = {"--input=wchar", "@w"}, .files = {{"w", pc({0x41, 0x30001222, 0x10000036})}},
     .out = utf16({0x41, 0x3042, 0xFF76})},
    {.name = "StandardInputWhenNoFile", .stdin_data = "x" + kA, .out = utf16({0x78, 0x3042})},
    {.name = "FilesAndDashConcatenatedInOrder", .args = {"@one", "-", "@two"},
     .files = {{"one", "1"}, {"two", "3"}}, .stdin_data = "2", .out = ascii16("123")},
    {.name = "CharacterSplitBetweenFilesJoins", .args = {"@one", "@two"},
     .files = {{"one", "x\xA4"}, {"two", "\xA2y"}}, .out = utf16({0x78, 0x3042, 0x79})},
    {.name = "ValueSplitBetweenFilesJoins", .args = {"--input=wchar", "@one", "@two"},
     .files = {{"one", pc({0x41}) + std::string("\x42\x00", 2)}, {"two", std::string("\x00\x00", 2)}}, .out = ascii16("AB")},
    {.name = "OutputOption", .args = {"-o", "@out", "@t"}, .files = {{"t", "hi"}}, .out_file = "@out",
     .written = ascii16("hi")},
    {.name = "OutputOptionLongAndJoined", .args = {"--output=@out", "-o@out2", "@t"}, .files = {{"t", "hi"}},
     .out_file = "@out2", .written = ascii16("hi")},
    {.name = "OptionsAfterFiles", .args = {"@t", "-o", "@out"}, .files = {{"t", "hi"}}, .out_file = "@out",
     .written = ascii16("hi")},
    {.name = "AbbreviatedLongOptions", .args = {"--inp=wchar", "--ill", "discard", "--out=@out", "@w"},
     .files = {{"w", pc({0x41, kIllegal, 0x42})}}, .out_file = "@out", .written = ascii16("AB")},
    // -j: several workers write what one writes; a failure in a later file
    // of a long stream is named by its file and offset in it, and the output
    // holds everything before it.
    {.name = "JobsOnShortInput", .args = {"-j", "4", "@one", "@two"}, .files = {{"one", "x\xA4"}, {"two", "\xA2y"}},
     .out = utf16({0x78, 0x3042, 0x79})},
    {.name = "JobsFailureInALaterFile", .args = {"--jobs=3", "-o", "@out", "@big", "@bad"},
     .files = {{"big", kLines}, {"bad", "x\n\xA0"}}, .status = 1,
     .err = {"@bad: invalid EUC-JP sequence A0 at byte offset 2"}, .out_file = "@out", .written = ascii16(kLines + "x\n")},
    {.name = "JobsFailureInOneLargeFile", .args = {"-j", "3", "-o", "@out", "@big"},
     .files = {{"big", kLines + "x\n\xA0" + kLines}}, .status = 1,
     .err = {"@big: invalid EUC-JP sequence A0 at byte offset " + std::to_string(kLines.size() + 2)},
     .out_file = "@out", .written = ascii16(kLines + "x\n")},
    {.name = "JobsFailingAtOnceKeepsTheFile", .args = {"-j", "2", "-o", "@out", "@t"}, .files = {{"t", "\xA0" + kLines}},
     .status = 1, .err = {"@t: invalid EUC-JP sequence A0 at byte offset 0"}, .out_file = "@out", .written = "old",
     .existing = "old"},
    {.name = "JobsZeroIsEveryCpu", .args = {"-j0", "@big"}, .files = {{"big", kLines}}, .out = ascii16(kLines)},
    // The output file is created or truncated at its first byte, or at the
    // end of a run that succeeded with no output.
    {.name = "OutputFailingAtOnceKeepsTheFile", .args = {"-o", "@out", "@t"}, .files = {{"t", "\xA0z"}}, .status = 1,
     .err = {"@t: invalid EUC-JP sequence A0 at byte offset 0"}, .out_file = "@out", .written = "old", .existing = "old"},
    {.name = "OutputFailingLaterKeepsWhatWasConverted", .args = {"-o", "@out", "@t"}, .files = {{"t", "a\xA0"}},
     .status = 1, .err = {"at byte offset 1"}, .out_file = "@out", .written = ascii16("a"), .existing = "old"},
    {.name = "OutputOfAnEmptySuccessIsTruncated", .args = {"-o", "@out", "@t"}, .files = {{"t", ""}},
     .out_file = "@out", .written = "", .existing = "old"},
    {.name = "OutputOfAnEmptySuccessIsCreated", .args = {"-o", "@out", "@t"}, .files = {{"t", ""}},
     .out_file = "@out", .written = ""},
    {.name = "OutputInAMissingDirectoryFailsAtOnce", .args = {"-o", "@t/out", "@t"}, .files = {{"t", "a"}},
     .status = 2, .err = {"@t/out: Not a directory"}},
    {.name = "OutputNamingAnInputIsRefused", .args = {"-o", "@t", "@t"}, .files = {{"t", "keep me"}}, .status = 2,
     .err = {"@t: the output file is also an input"}, .out_file = "@t", .written = "keep me"},
    {.name = "UnwritableOutput", .args = {"-o", "/dev/full", "@t"}, .files = {{"t", "hi"}}, .status = 2,
     .err = {"/dev/full: write error: No space left on device"}},
    {.name = "OutputDashIsStandardOutput", .args = {"-o", "-", "@t"}, .files = {{"t", "hi"}}, .out = ascii16("hi")},
    {.name = "OutputDashSpelledLong", .args = {"--output=-", "-"}, .stdin_data = "hi", .out = ascii16("hi")},
    {.name = "OutputDashWithAnError", .args = {"-o-", "@t"}, .files = {{"t", "a\xA0"}}, .status = 1,
     .out = ascii16("a"), .err = {"@t: invalid EUC-JP sequence A0 at byte offset 1"}},
    // An input that cannot be opened, or gives nothing but a read error, is
    // named and left out, as iconv(1) does; the others are converted in
    // order and the status is 1.
    {.name = "MissingFileIsLeftOut", .args = {"@one", "@absent", "@two"}, .files = {{"one", "1"}, {"two", "2"}},
     .status = 1, .out = ascii16("12"), .err = {"icvconv: @absent: No such file or directory\n"}},
    {.name = "DirectoryIsLeftOut", .args = {"@one", "/", "@two"}, .files = {{"one", "1"}, {"two", "2"}},
     .status = 1, .out = ascii16("12"), .err = {"icvconv: /: Is a directory\n"}},
    {.name = "FileFailingItsFirstReadIsLeftOut", .args = {"@one", "/proc/self/mem", "@two"},
     .files = {{"one", "1"}, {"two", "2"}}, .status = 1, .out = ascii16("12"),
     .err = {"icvconv: /proc/self/mem: Input/output error\n"}},
    {.name = "PathThroughAFileIsLeftOut", .args = {"@one", "@one/x", "-"}, .files = {{"one", "1"}},
     .stdin_data = "2", .status = 1, .out = ascii16("12"), .err = {"icvconv: @one/x: Not a directory\n"}},
    {.name = "EveryBadFileIsNamedInOrder", .args = {"@absent", "@one", "/", "@gone"}, .files = {{"one", "1"}},
     .status = 1, .out = ascii16("1"),
     .err = {"icvconv: @absent: No such file or directory\nicvconv: /: Is a directory\n"
             "icvconv: @gone: No such file or directory\n"}},
    {.name = "OnlyAMissingFile", .args = {"@absent"}, .status = 1, .err = {"icvconv: @absent: No such file or directory\n"}},
    // The stream is what the readable files give: a character cut between
    // them still joins across the file left out.
    {.name = "CharacterJoinsAcrossAFileLeftOut", .args = {"@one", "@absent", "@two"},
     .files = {{"one", "x\xA4"}, {"two", "\xA2y"}}, .status = 1, .out = utf16({0x78, 0x3042, 0x79}),
     .err = {"@absent: No such file or directory"}},
    {.name = "ConversionErrorAfterAFileLeftOut", .args = {"@absent", "@bad"}, .files = {{"bad", "a\xA0"}},
     .status = 1, .out = ascii16("a"),
     .err = {"icvconv: @absent: No such file or directory\n", "icvconv: @bad: invalid EUC-JP sequence A0 at byte offset 1\n"}},
    {.name = "ProcessCodeFileLeftOut", .args = {"--input=wchar", "@one", "@absent", "@two"},
     .files = {{"one", pc({0x41})}, {"two", pc({0x42})}}, .status = 1, .out = ascii16("AB"),
     .err = {"@absent: No such file or directory"}},
    {.name = "OutputFileOfARunWithAFileLeftOut", .args = {"-o", "@out", "@one", "@absent"}, .files = {{"one", "1"}},
     .status = 1, .err = {"@absent: No such file or directory"}, .out_file = "@out", .written = ascii16("1")},
    // A file left out fails the run: with nothing written, the file stays
    // as it was, as with glibc's iconv -o.
    {.name = "OutputOfARunWithEveryFileLeftOutKeepsTheFile", .args = {"-o", "@out", "@absent", "/"}, .status = 1,
     .err = {"@absent: No such file or directory"}, .out_file = "@out", .written = "old", .existing = "old"},
    {.name = "OutputOfAnEmptyRunWithAFileLeftOutKeepsTheFile", .args = {"-j", "4", "-o", "@out", "@t", "@absent"},
     .files = {{"t", ""}}, .status = 1, .err = {"@absent: No such file or directory"}, .out_file = "@out",
     .written = "old", .existing = "old"},
    // The one-shot string mode converts all or nothing.
    {.name = "StringModeRefusesAMissingFileBeforeAnyOutput", .args = {"--string", "@t", "@absent"},
     .files = {{"t", "hi"}}, .status = 2, .err = {"icvconv: @absent: No such file or directory\n"}},
    {.name = "StringModeRefusesADirectory", .args = {"--string", "/"}, .status = 2, .err = {"/: Is a directory"}},
    {.name = "DoubleDashEndsOptions", .args = {"--", "--stats"}, .status = 1,
     .err = {"--stats: No such file or directory"}},

    // ---- the names of iconv(1): -f and -t, matched ignoring case, '-' and '_'
    {.name = "FromEucjpSpellings", .args = {"-f", "eucJP", "--from-code=EUC_JP", "-fujis", "-f", "x-euc-jp", "@t"},
     .files = {{"t", kA}}, .out = utf16({0x3042})},
    {.name = "FromEucjpOfTheOtherPeer", .args = {"-f", "EUCJIS", "-f", "csEUCPkdFmtJapanese", "@t"},
     .files = {{"t", kA}}, .out = utf16({0x3042})},
    {.name = "FromProcessCode", .args = {"-f", "wchar_t-eucJP", "@w"}, .files = {{"w", pc({0x30001222})}},
     .out = utf16({0x3042})},
    {.name = "FromProcessCodeAlias", .args = {"--from=EUCJP-WCHAR", "@w"}, .files = {{"w", pc({0x41})}},
     .out = ascii16("A")},
    {.name = "FromAgreeingWithInput", .args = {"-f", "EUC-JP", "--input=eucjp", "@t"}, .files = {{"t", "a"}},
     .out = ascii16("a")},
    {.name = "FromContradictingInput", .args = {"-f", "EUC-JP", "--input=wchar"}, .status = 2,
     .err = {"-f names one input form and --input the other"}},
    {.name = "ToUtf16leSpellings", .args = {"-t", "utf16le", "--to-code=UTF-16LE//", "-t", "x-utf-16le", "@t"},
     .files = {{"t", "a"}}, .out = ascii16("a")},
    {.name = "FromUnsupportedListsTheNames", .args = {"-f", "SHIFT_JIS"}, .status = 2,
     .err = {"unsupported encoding 'SHIFT_JIS' for -f (supported: EUC-JP, UJIS, X-EUC-JP, EUCJIS, csEUCPkdFmtJapanese, "
             "Extended_UNIX_Code_Packed_Format_for_Japanese, EUC-JP-WUK, EUC-JP-WUK-REPLACE, EUC-JP-WUK-HEX, "
             "EUC-JP-WUK-RESTORE, wchar_t-eucJP, eucJP-wchar, WCHAR_T-EUCJP, WCHAR_T-EUCJP-REPLACE, WCHAR_T-EUCJP-HEX, "
             "WCHAR_T-EUCJP-RESTORE, UTF-8, UTF-16LE, X-UTF-16LE, UnicodeLittleUnmarked;",
             kUsageHint}},
    // The charsets of the glibc package: a suffix sets the whole error
    // policy, which an option may repeat but not change.
    {.name = "PackageVariantContradicted", .args = {"-f", "EUC-JP-WUK-HEX", "--illegal=discard"}, .status = 2,
     .err = {"icvconv: -f EUC-JP-WUK-HEX means --illegal=hex --non-identical=hex and no other error policy; "
             "--illegal=discard contradicts it\n",
             kUsageHint}},
    {.name = "PackageVariantContradictedBeforeIt", .args = {"--illegal=hex", "-f", "euc_jp_wuk-restore"}, .status = 2,
     .err = {"-f euc_jp_wuk-restore means --restore=illegal,non-identical and no other error policy; "
             "--illegal=hex contradicts it"}},
    {.name = "PackageVariantContradictedByADefault", .args = {"-f", "EUC-JP-WUK-REPLACE", "--illegal=error"},
     .status = 2, .err = {"--illegal=error contradicts it"}},
    {.name = "PackageVariantContradictedInNonIdentical", .args = {"-f", "WCHAR_T-EUCJP-REPLACE", "--non-identical=hex"},
     .status = 2, .err = {"-f WCHAR_T-EUCJP-REPLACE means --illegal=replace and no other error policy; "
                          "--non-identical=hex contradicts it"}},
    {.name = "PackageVariantContradictedInRestore", .args = {"-f", "WCHAR_T-EUCJP-RESTORE", "--restore=illegal"},
     .status = 2, .err = {"--restore=illegal contradicts it"}},
    {.name = "PackageVariantContradictedByNoRestore", .args = {"-f", "EUC-JP-WUK-RESTORE", "--restore=none"},
     .status = 2, .err = {"--restore=none contradicts it"}},
    {.name = "PackageVariantContradictedByReplaceInvalid", .args = {"--replace-invalid", "-f", "EUC-JP-WUK-HEX"},
     .status = 2, .err = {"--replace-invalid contradicts it"}},
    {.name = "PackageVariantWithOmitContradicted", .args = {"-c", "-f", "EUC-JP-WUK-HEX", "--non-identical=discard"},
     .status = 2, .err = {"--non-identical=discard contradicts it"}},
    {.name = "PackageFormContradictingInput", .args = {"-f", "EUC-JP-WUK-HEX", "--input=wchar"}, .status = 2,
     .err = {"-f names one input form and --input the other"}},
    {.name = "ToUnsupportedListsTheNames", .args = {"-t", "UTF-16"}, .status = 2,
     .err = {"unsupported encoding 'UTF-16' for -t (supported: UTF-16LE, X-UTF-16LE, UnicodeLittleUnmarked, UTF-8, "
             "EUC-JP, UJIS, X-EUC-JP, EUCJIS, csEUCPkdFmtJapanese, Extended_UNIX_Code_Packed_Format_for_Japanese, "
             "EUC-JP-WUK, EUC-JP-WUK-REPLACE, EUC-JP-WUK-HEX, EUC-JP-WUK-RESTORE, wchar_t-eucJP, eucJP-wchar, "
             "WCHAR_T-EUCJP, WCHAR_T-EUCJP-REPLACE, WCHAR_T-EUCJP-HEX;"}},
    {.name = "SuffixIsRefusedWithAPointer", .args = {"-t", "UTF-16LE//IGNORE"}, .status = 2,
     .err = {"no suffix is supported in 'UTF-16LE//IGNORE' for -t (for //IGNORE use -c;"}},
    {.name = "ToUtf8", .args = {"-t", "UTF-8", "@t"}, .files = {{"t", "a" + kA + "\x8E\xB6\xA0"}}, .status = 1,
     .out = "a\xE3\x81\x82\xEF\xBD\xB6", .err = {"@t: invalid EUC-JP sequence A0 at byte offset 5"}},
    {.name = "ToUtf8SpelledLong", .args = {"--to-code=utf8", "--illegal=hex", "@t"}, .files = {{"t", "a\xA0"}},
     .out = "aIL--A0"},
    {.name = "ToUtf8FromProcessCode", .args = {"-t", "UTF8", "--input=wchar", "-c", "@w"},
     .files = {{"w", pc({0x41, kIllegal, 0x30001222})}}, .out = "A\xE3\x81\x82"},
    {.name = "ToUtf8StatsCountBytes", .args = {"-t", "UTF-8", "--stats", "@t"}, .files = {{"t", "ab" + kA}},
     .out = "ab\xE3\x81\x82",
     .err = {"characters read: 3\n", "irreversible conversions (unmapped characters and replacements): 0\n",
             "icvconv: UTF-8 bytes written: 5\n"}},
    {.name = "ToUtf8RefusesRestoring", .args = {"-t", "UTF-8", "--restore=illegal", "@t"}, .files = {{"t", "IL--41"}},
     .status = 2, .err = {"--restore restores hex forms to the raw bytes they stand for, which UTF-8 output cannot "
                          "hold (use -t UTF-16LE)"}},
    {.name = "ToUtf8RefusesARestoringCharset", .args = {"-t", "UTF-8", "-f", "eucjp-wuk-restore", "@t"},
     .files = {{"t", "IL--41"}}, .status = 2,
     .err = {"-f eucjp-wuk-restore restores hex forms to the raw bytes they stand for, which UTF-8 output cannot"}},
    {.name = "ToUtf8TakesRestoreNone", .args = {"-t", "UTF-8", "--restore=none", "@t"}, .files = {{"t", "IL--41"}},
     .out = "IL--41"},

    // ---- the way back: UTF-8 or UTF-16LE to EUC-JP text or process code
    {.name = "BackUtf8ToEucjp", .args = {"-f", "UTF-8", "-t", "EUC-JP", "@u"}, .files = {{"u", "a\xE3\x81\x82\n"}},
     .out = "a\xA4\xA2\n"},
    {.name = "BackToThePackageNameWritesTheSameBytes", .args = {"-f", "utf8", "-t", "euc-jp-wuk", "@u"},
     .files = {{"u", "a\xE3\x81\x82\xEF\xBD\xB6"}}, .out = "a\xA4\xA2\x8E\xB6"},
    {.name = "BackReadsUtf8WithoutFrom", .args = {"-t", "EUC-JP", "@u"}, .files = {{"u", "\xE6\x97\xA5"}},
     .out = "\xC6\xFC"},
    {.name = "BackWritesTextWithoutTo", .args = {"-f", "UTF-16LE", "@u"}, .files = {{"u", utf16({0x3042, 0x0A})}},
     .out = "\xA4\xA2\n"},
    {.name = "BackToProcessCode", .args = {"-f", "UTF-16LE", "-t", "wchar_t-eucJP", "@u"},
     .files = {{"u", utf16({0x61, 0x3042, 0xFF76})}}, .out = pc({0x61, 0x30001222, 0x10000036})},
    {.name = "BackCharacterSplitBetweenFilesJoins", .args = {"-t", "EUC-JP", "@one", "@two"},
     .files = {{"one", "x\xE3\x81"}, {"two", "\x82y"}}, .out = "x\xA4\xA2y"},
    {.name = "BackUnitSplitBetweenFilesJoins", .args = {"-f", "UTF-16LE", "-o", "@out", "@one", "@two"},
     .files = {{"one", std::string("x\0\x42", 3)}, {"two", "\x30"}}, .out_file = "@out", .written = "x\xA4\xA2"},
    // A character without a cell stops the run, unless a choice is named.
    {.name = "BackNoCellStops", .args = {"-t", "EUC-JP", "@one", "@u"},
     .files = {{"one", "ok\n"}, {"u", "a\xF0\xA0\xAE\x9F" "b"}}, .status = 1, .out = "ok\na",
     .err = {"icvconv: @u: cannot convert U+20B9F at byte offset 1\n"}},
    {.name = "BackNoCellStopsInUtf16le", .args = {"-f", "UTF-16LE", "@u"}, .files = {{"u", utf16({0x61, 0xD842, 0xDF9F})}},
     .status = 1, .out = "a", .err = {"@u: cannot convert U+20B9F at byte offset 2"}},
    {.name = "BackLatinOneHasNoTextCell", .args = {"-t", "EUC-JP", "@u"}, .files = {{"u", "\xC2\xA0"}}, .status = 1,
     .err = {"cannot convert U+00A0 at byte offset 0"}},
    {.name = "BackNoCellReplaced", .args = {"-t", "EUC-JP", "--illegal=replace", "@u"},
     .files = {{"u", "a\xF0\xA0\xAE\x9F" "b"}}, .out = "a?b"},
    {.name = "BackNoCellReplacedInProcessCode", .args = {"-t", "wchar_t-eucJP", "--replace-invalid", "@u"},
     .files = {{"u", "\xF0\xA0\xAE\x9F"}}, .out = pc({0x3F})},
    {.name = "BackNoCellAsFormsOfTheUtf8Bytes", .args = {"-t", "EUC-JP", "--non-identical=hex", "@u"},
     .files = {{"u", "a\xF0\xA0\xAE\x9F" "b"}}, .out = "aNI--F0NI--A0NI--AENI--9Fb"},
    {.name = "BackNoCellAsFormsOfTheUtf16leBytes", .args = {"-f", "UTF-16LE", "--non-identical=hex", "@u"},
     .files = {{"u", utf16({0xD842, 0xDF9F, 0xA0})}}, .out = "NI--42NI--D8NI--9FNI--DFNI--A0NI--00"},
    {.name = "BackNoCellAsFormsInProcessCode", .args = {"-t", "wchar_t-eucJP", "--non-identical=hex", "@u"},
     .files = {{"u", "\xF0\xA0\xAE\x9F"}}, .out = pc_text("NI--F0NI--A0NI--AENI--9F")},
    {.name = "BackLatinOneIsAnEightBitValueInProcessCode", .args = {"-t", "wchar_t-eucJP", "@u"},
     .files = {{"u", "\xC2\xA0"}}, .out = pc({0xA0})},
    {.name = "BackNoCellDiscarded", .args = {"-t", "EUC-JP", "--non-identical=discard", "@u"},
     .files = {{"u", "a\xF0\xA0\xAE\x9F" "b"}}, .out = "ab"},
    {.name = "BackOmitDropsIllegalAndNoCell", .args = {"-c", "-t", "EUC-JP", "@u"},
     .files = {{"u", "a\xF0\xA0\xAE\x9F" "b\xFF" "c"}}, .out = "abc"},
    // Input that is not well formed.
    {.name = "BackInvalidUtf8Stops", .args = {"-t", "EUC-JP", "@u"}, .files = {{"u", "a\xE3\x28"}}, .status = 1,
     .out = "a", .err = {"@u: invalid UTF-8 sequence E3 at byte offset 1"}},
    {.name = "BackInvalidUtf8AsForms", .args = {"-t", "EUC-JP", "--illegal=hex", "@u"},
     .files = {{"u", "a\xED\xA0\x80" "b"}}, .out = "aIL--EDIL--A0IL--80b"},
    // One replacement a byte, as for invalid EUC-JP text.
    {.name = "BackInvalidUtf8Replaced", .args = {"-t", "EUC-JP", "--illegal=replace", "@u"},
     .files = {{"u", "a\xE3\x81" "b"}}, .out = "a??b"},
    {.name = "BackInvalidUtf8Discarded", .args = {"-t", "EUC-JP", "--illegal=discard", "@u"},
     .files = {{"u", "a\xFF" "b"}}, .out = "ab"},
    {.name = "BackUnpairedSurrogateStops", .args = {"-f", "UTF-16LE", "@u"}, .files = {{"u", utf16({0x61, 0xDC00, 0x62})}},
     .status = 1, .out = "a", .err = {"@u: unpaired surrogate U+DC00 at byte offset 2"}},
    {.name = "BackUnpairedSurrogateAsForms", .args = {"-f", "UTF-16LE", "--illegal=hex", "@u"},
     .files = {{"u", utf16({0xD800, 0x62})}}, .out = "IL--00IL--D8b"},
    {.name = "BackIncompleteUtf8AtEnd", .args = {"-t", "EUC-JP", "@u"}, .files = {{"u", "a\xE3\x81"}}, .status = 1,
     .out = "a", .err = {"@u: incomplete UTF-8 character E3 81 at end of input at byte offset 1"}},
    {.name = "BackIncompleteUtf16leAtEnd", .args = {"-f", "UTF-16LE", "@u"}, .files = {{"u", std::string("a\0\x3D\xD8", 4)}},
     .status = 1, .out = "a", .err = {"@u: incomplete UTF-16LE character 3D D8 at end of input at byte offset 2"}},
    {.name = "BackOddByteReplaced", .args = {"-f", "UTF-16LE", "--replace-invalid", "@u"},
     .files = {{"u", std::string("a\0b", 3)}}, .out = "a?"},
    // Hex forms: restored into the text, and form text escaped where forms are written.
    {.name = "BackRestoresForms", .args = {"-t", "EUC-JP", "--restore=illegal,non-identical", "@u"},
     .files = {{"u", "IL--A4NI--A2x"}}, .out = "\xA4\xA2x"},
    {.name = "BackEscapesFormText", .args = {"-t", "EUC-JP", "--illegal=hex", "@u"}, .files = {{"u", "IL--41 IL--4"}},
     .out = "NI--49L--41 IL--4"},
    {.name = "BackEscapesFormTextInUtf16le", .args = {"-f", "UTF-16LE", "--non-identical=hex", "@u"},
     .files = {{"u", ascii16("NI--7E")}}, .out = "NI--4ENI--00I--7E"},
    {.name = "BackPackageVariant", .args = {"-t", "EUC-JP-WUK-HEX", "@u"}, .files = {{"u", "\xFF\xC2\xA0"}},
     .out = "IL--FFNI--C2NI--A0"},
    {.name = "BackPackageVariantContradicted", .args = {"-t", "EUC-JP-WUK-HEX", "--illegal=discard"}, .status = 2,
     .err = {"-t EUC-JP-WUK-HEX means --illegal=hex --non-identical=hex and no other error policy; "
             "--illegal=discard contradicts it"}},
    {.name = "BackLastToCounts", .args = {"-t", "EUC-JP-WUK-HEX", "-t", "EUC-JP", "--illegal=discard", "@u"},
     .files = {{"u", "a\xFF"}}, .out = "a"},
    // What the way back refuses before reading.
    {.name = "BackProcessCodeRestoresNothing", .args = {"-t", "wchar_t-eucJP", "--restore=illegal"}, .status = 2,
     .err = {"--restore restores hex forms, which -t wchar_t-eucJP (process code) does not"}},
    {.name = "BackProcessCodeRestoringCharset", .args = {"-t", "WCHAR_T-EUCJP-RESTORE"}, .status = 2,
     .err = {"-t WCHAR_T-EUCJP-RESTORE restores hex forms, which -t WCHAR_T-EUCJP-RESTORE (process code) does not"}},
    {.name = "BackBothEndsEuc", .args = {"-f", "EUC-JP", "-t", "EUC-JP"}, .status = 2,
     .err = {"-f EUC-JP and -t EUC-JP are both Japanese EUC", kUsageHint}},
    {.name = "BackUnicodeToUnicode", .args = {"-f", "UTF-8", "-t", "UTF-16LE"}, .status = 2,
     .err = {"-f UTF-8 converts to EUC-JP text or process code (-t EUC-JP, EUC-JP-WUK, wchar_t-eucJP), not to -t UTF-16LE"}},
    {.name = "BackWithInput", .args = {"-f", "UTF-8", "--input=wchar"}, .status = 2,
     .err = {"--input names an EUC-JP input form; from Unicode -f names the input"}},
    {.name = "BackWithString", .args = {"-f", "UTF-8", "--string"}, .status = 2,
     .err = {"--string converts EUC-JP input only"}},
    // Reports, and several workers.
    {.name = "BackStats", .args = {"-t", "EUC-JP", "--illegal=replace", "--stats", "@one", "@u"},
     .files = {{"one", "ok\n"}, {"u", "a\xE3\x81\x82\xF0\xA0\xAE\x9F" "b\xFF"}}, .out = "ok\na\xA4\xA2?b?",
     .err = {"icvconv: characters read: 8\n",
             "icvconv: irreversible conversions (characters without a cell and replacements): 2\n",
             "icvconv: the first irreversible conversion: @u at byte offset 4\n", "icvconv: EUC-JP bytes written: 9\n"}},
    {.name = "BackStatsOfProcessCode", .args = {"-f", "UTF-16LE", "-t", "wchar_t-eucJP", "--stats", "@u"},
     .files = {{"u", utf16({0x61, 0xD842, 0xDF9F})}}, .status = 1, .out = pc({0x61}),
     .err = {"characters read: 1\n", "process-code values written: 1 (4 bytes)\n"}},
    {.name = "BackJobsFailureInOneLargeFile", .args = {"-j", "3", "-t", "EUC-JP", "-o", "@out", "@big"},
     .files = {{"big", kLines + "x\n\xF0\xA0\xAE\x9F" + kLines}}, .status = 1,
     .err = {"@big: cannot convert U+20B9F at byte offset " + std::to_string(kLines.size() + 2)},
     .out_file = "@out", .written = kLines + "x\n"},
    {.name = "BackJobsOfUtf16le", .args = {"-j", "0", "-f", "UTF-16LE", "@big"}, .files = {{"big", ascii16(kLines)}},
     .out = kLines},

    // ---- -c, -s, --verbose
    {.name = "OmitDropsIllegalAndUnmapped", .args = {"-c", "@t"}, .files = {{"t", "a\xA0" + kUnmapped + "b"}},
     .out = ascii16("ab")},
    {.name = "OmitDropsTheIncompleteTail", .args = {"-c", "--stats", "@t"}, .files = {{"t", "a\xA4"}},
     .out = ascii16("a"), .err = {"incomplete character at end of input discarded\n"}},
    {.name = "OmitYieldsToANamedChoice", .args = {"-c", "--illegal=hex", "@t"}, .files = {{"t", "\xA0" + kUnmapped}},
     .out = hex16("IL", 0xA0)},
    {.name = "OmitWouldDropReplacements", .args = {"-c", "--replace-invalid"}, .status = 2,
     .err = {"-c would drop the U+FFFD that --replace-invalid or --illegal=replace writes"}},
    {.name = "OmitWithReplaceInvalidAndANamedNonIdenticalChoice",
     .args = {"-c", "--replace-invalid", "--non-identical=keep", "@t"}, .files = {{"t", "\xA0" "a" + kUnmapped + "\xA4"}},
     .out = utf16({0x61, 0xFFFD, 0xFFFD})},
    {.name = "OmitInStringModeIsAUsageError", .args = {"--string", "-c"}, .status = 2,
     .err = {"--string cannot omit what it cannot convert (-c)"}},
    {.name = "SilentHidesTheInputsFaultNotItsStatus", .args = {"-s", "@t"}, .files = {{"t", "a\xA0"}}, .status = 1,
     .out = ascii16("a")},
    {.name = "SilentHidesTheNulNote", .args = {"--silent", "--string", "@t"}, .files = {{"t", std::string("a\0b", 3)}},
     .out = ascii16("a")},
    {.name = "SilentStillNamesAFileLeftOut", .args = {"-s", "@absent"}, .status = 1,
     .err = {"@absent: No such file or directory"}},
    {.name = "SilentStillReportsTrouble", .args = {"-s", "-o", "/dev/full", "@t"}, .files = {{"t", "a"}}, .status = 2,
     .err = {"/dev/full: write error"}},
    {.name = "SilentAndOmitBundled", .args = {"-sc", "@t"}, .files = {{"t", "a\xA0" "b"}}, .out = ascii16("ab")},
    {.name = "VerboseNamesEachFile", .args = {"--verbose", "@one", "-", "@two"}, .files = {{"one", "1"}, {"two", "3"}},
     .stdin_data = "2", .out = ascii16("123"), .err = {"@one:\n-:\n@two:\n"}},
    {.name = "VerboseNamesAFileLeftOutThenWhy", .args = {"--verbose", "@one", "@absent", "@two"},
     .files = {{"one", "1"}, {"two", "2"}}, .status = 1, .out = ascii16("12"),
     .err = {"@one:\n@absent:\nicvconv: @absent: No such file or directory\n@two:\n"}},
    {.name = "VerboseNamesNothingForImpliedStandardInput", .args = {"--verbose"}, .stdin_data = "x",
     .out = ascii16("x")},
    {.name = "VerboseStopsAtTheFailingFile", .args = {"--verbose", "@one", "@two", "@three"},
     .files = {{"one", "1"}, {"two", "\xA0"}, {"three", "3"}}, .status = 1, .out = ascii16("1"),
     .err = {"@one:\n@two:\nicvconv: @two: invalid EUC-JP sequence A0 at byte offset 0\n"}},

    // ---- illegal input
    {.name = "IllegalValueStopsWithItsOffset", .args = {"--input=wchar", "@w"},
     .files = {{"w", pc({0x41, kIllegal, 0x42})}}, .status = 1, .out = ascii16("A"),
     .err = {"icvconv: @w: illegal process-code value 0x40000080 at byte offset 4\n"}},
    {.name = "IllegalOffsetIsInItsOwnFile", .args = {"--input=wchar", "@one", "@two"},
     .files = {{"one", pc({0x41, 0x42})}, {"two", pc({0x43, kIllegal})}}, .status = 1, .out = ascii16("ABC"),
     .err = {"icvconv: @two: illegal process-code value 0x40000080 at byte offset 4\n"}},
    {.name = "IllegalDiscard", .args = {"--input=wchar", "--illegal=discard", "@w"},
     .files = {{"w", pc({0x41, kIllegal, 0x42})}}, .out = ascii16("AB")},
    {.name = "IllegalHex", .args = {"--input=wchar", "--illegal=hex", "@w"},
     .files = {{"w", pc({0x41, kIllegal, 0x42})}}, .out = ascii16("A") + kIllegalHex + ascii16("B")},
    {.name = "IllegalReplacePerByte", .args = {"--input=wchar", "--illegal=replace", "@w"},
     .files = {{"w", pc({0x41, kIllegal, 0x42})}}, .out = ascii16("A") + kReplaced4 + ascii16("B")},
    {.name = "InvalidEucjpStopsWithItsBytes", .args = {"@t"}, .files = {{"t", "ab\x8F\x21z"}}, .status = 1,
     .out = ascii16("ab"), .err = {"icvconv: @t: invalid EUC-JP sequence 8F 21 at byte offset 2\n"}},
    {.name = "InvalidEucjpLeadByte", .args = {"@t"}, .files = {{"t", kA + "\xA0"}}, .status = 1,
     .out = utf16({0x3042}), .err = {"@t: invalid EUC-JP sequence A0 at byte offset 2"}},
    {.name = "InvalidEucjpLeadByteFF", .args = {"@t"}, .files = {{"t", "a\xFF"}}, .status = 1,
     .out = ascii16("a"), .err = {"@t: invalid EUC-JP sequence FF at byte offset 1"}},
    // Lone C1 bytes are code set 0, as in glibc's and ICU's EUC-JP; 8E and 8F
    // keep their single-shift meaning.
    {.name = "C1ControlBytesPassThrough", .args = {"@t"}, .files = {{"t", "a\x80\x8D\x90\x9F" + kA}},
     .out = utf16({0x61, 0x80, 0x8D, 0x90, 0x9F, 0x3042})},
    {.name = "C1ControlsUnderString", .args = {"--string", "@t"}, .files = {{"t", "\x85\x9B"}},
     .out = utf16({0x85, 0x9B})},
    {.name = "SingleShiftStaysALeadByte", .args = {"@t"}, .files = {{"t", "a\x8E\x41"}}, .status = 1,
     .out = ascii16("a"), .err = {"@t: invalid EUC-JP sequence 8E 41 at byte offset 1"}},
    {.name = "InvalidEucjpThirdByte", .args = {"@t"}, .files = {{"t", "\x8F\xB0\x41"}}, .status = 1,
     .err = {"@t: invalid EUC-JP sequence 8F B0 41 at byte offset 0"}},
    {.name = "InvalidEucjpDiscard", .args = {"--illegal=discard", "@t"}, .files = {{"t", "a\x8F\x21" + kA}},
     .out = utf16({0x61, 0x21, 0x3042})},
    {.name = "InvalidEucjpHexPerByte", .args = {"--illegal=hex", "@t"}, .files = {{"t", "a\xA1\x41\xFF"}},
     .out = ascii16("a") + hex16("IL", 0xA1) + ascii16("A") + hex16("IL", 0xFF)},
    {.name = "InvalidEucjpReplacePerByte", .args = {"--illegal=replace", "--stats", "@t"},
     .files = {{"t", "a\x8F\xA1\x21"}}, .out = utf16({0x61, 0xFFFD, 0xFFFD, 0x21}),
     .err = {"irreversible conversions (unmapped characters and replacements): 2\n",
             "invalid EUC-JP bytes replaced by U+FFFD: 2\n"}},
    {.name = "StatsCountInvalidBytesDiscarded", .args = {"--illegal=discard", "--stats", "@t"},
     .files = {{"t", "a\xFF\xA0" + kUnmapped}}, .out = utf16({0x61, 0xFFFD}),
     .err = {"irreversible conversions (unmapped characters and replacements): 1\n",
             "invalid EUC-JP bytes discarded: 2\n"}},
    {.name = "StatsCountInvalidBytesAsHex", .args = {"--illegal=hex", "--replace-invalid", "--stats", "@t"},
     .files = {{"t", "\xFF" "a\xA4"}}, .out = hex16("IL", 0xFF) + utf16({0x61, 0xFFFD}),
     .err = {"invalid EUC-JP bytes written as hex forms: 1\n", "incomplete character at end of input replaced by U+FFFD\n"}},
    // The replacement for bad input is itself a non-identical character: the
    // report says what was written for it.
    {.name = "StatsSayReplacementsWrittenAsNonIdenticalForms",
     .args = {"--illegal=replace", "--non-identical=hex", "--stats", "@t"}, .files = {{"t", "a\xA0" "b\x8F\xA1"}},
     .out = ascii16("a") + hex16("NI", 0xA0) + ascii16("b") + hex16("NI", 0xA1),
     .err = {"invalid EUC-JP bytes written as hex forms: 1\n",
             "incomplete character at end of input written as a hex form\n"}},
    {.name = "StatsSayReplacementsDiscardedAsNonIdentical",
     .args = {"--illegal=replace", "--non-identical=discard", "--stats", "@t"}, .files = {{"t", "a\xA0" "b\x8F\xA1"}},
     .out = ascii16("ab"),
     .err = {"invalid EUC-JP bytes discarded: 1\n", "incomplete character at end of input discarded\n"}},

    // ---- incomplete input at the end
    {.name = "IncompleteValueAtEnd", .args = {"--input=wchar", "@w"}, .files = {{"w", pc({0x41}) + std::string("\x42\x00", 2)}},
     .status = 1, .out = ascii16("A"),
     .err = {"icvconv: @w: incomplete process-code value 42 00 (2 of 4 bytes) at end of input at byte offset 4\n"}},
    {.name = "IncompleteValueReplaced", .args = {"--input=wchar", "--replace-invalid", "@w"},
     .files = {{"w", pc({0x41}) + "\x42"}}, .out = utf16({0x41, 0xFFFD})},
    {.name = "IncompleteEucjpAtEnd", .args = {"@t"}, .files = {{"t", "ab\x8F\xA1"}}, .status = 1, .out = ascii16("ab"),
     .err = {"icvconv: @t: incomplete EUC-JP character 8F A1 at end of input at byte offset 2\n"}},
    {.name = "IncompleteEucjpReplacedOnce", .args = {"--replace-invalid", "@t"}, .files = {{"t", "ab\x8F\xA1"}},
     .out = utf16({0x61, 0x62, 0xFFFD})},
    // A character cut by the end of the input: the illegal-input policy on
    // its bytes, one replacement under --replace-invalid, else the error.
    {.name = "CutTailAsFormsOfItsBytes", .args = {"-f", "EUC-JP-WUK-HEX", "@t"}, .files = {{"t", "ab\x8F\xA1"}},
     .out = ascii16("ab") + hex16("IL", 0x8F) + hex16("IL", 0xA1)},
    {.name = "CutTailAsFormsInUtf8", .args = {"-f", "EUC-JP-WUK-HEX", "-t", "UTF-8", "@t"}, .files = {{"t", "ab\xA4"}},
     .out = "abIL--A4"},
    {.name = "CutTailAsFormsCounted", .args = {"--illegal=hex", "--stats", "@t"}, .files = {{"t", "\xFF" "a\x8E"}},
     .out = hex16("IL", 0xFF) + ascii16("a") + hex16("IL", 0x8E),
     .err = {"irreversible conversions (unmapped characters and replacements): 0\n",
             "invalid EUC-JP bytes written as hex forms: 1\n",
             "incomplete character at end of input written as hex forms\n"}},
    {.name = "CutTailDiscarded", .args = {"--illegal=discard", "@t"}, .files = {{"t", "ab\x8F\xA1"}}, .out = ascii16("ab")},
    {.name = "CutTailReplacedOnceByTheReplaceVariant", .args = {"-f", "EUC-JP-WUK-REPLACE", "-t", "UTF-8", "@t"},
     .files = {{"t", "ab\x8F\xA1"}}, .out = "ab\xEF\xBF\xBD"},
    {.name = "CutTailAfterTheLastPiece", .args = {"-j", "3", "--illegal=hex", "@big"}, .files = {{"big", kLines + "x\xA4"}},
     .out = ascii16(kLines + "x") + hex16("IL", 0xA4)},
    {.name = "CutTailAfterTheLastPieceReadAhead", .args = {"-j", "3", "-c"}, .stdin_data = kLines + "x\x8F\xA1",
     .out = ascii16(kLines + "x")},
    {.name = "CutTailIsTheErrorAfterTheLastPiece", .args = {"-j", "3", "-o", "@out", "@big"},
     .files = {{"big", kLines + "x\xA4"}}, .status = 1,
     .err = {"@big: incomplete EUC-JP character A4 at end of input at byte offset " + std::to_string(kLines.size() + 1)},
     .out_file = "@out", .written = ascii16(kLines + "x")},
    {.name = "BackCutUtf8AsForms", .args = {"-t", "EUC-JP", "--illegal=hex", "@u"}, .files = {{"u", "a\xE3\x81"}},
     .out = "aIL--E3IL--81"},
    {.name = "BackCutUtf8Discarded", .args = {"-c", "-t", "EUC-JP", "@u"}, .files = {{"u", "a\xF0\x9F\x98"}}, .out = "a"},
    {.name = "BackCutUtf8Replaced", .args = {"-t", "EUC-JP", "--illegal=replace", "--stats", "@u"},
     .files = {{"u", "a\xE3\x81"}}, .out = "a?",
     .err = {"irreversible conversions (characters without a cell and replacements): 1\n"}},
    {.name = "BackHighSurrogateAtTheEndAsForms", .args = {"-f", "UTF-16LE", "-t", "EUC-JP", "--illegal=hex", "@u"},
     .files = {{"u", std::string("a\0\x3D\xD8", 4)}}, .out = "aIL--3DIL--D8"},
    {.name = "BackOddByteAtTheEndAsProcessCodeForms",
     .args = {"-f", "UTF-16LE", "-t", "wchar_t-eucJP", "--illegal=hex", "@u"}, .files = {{"u", std::string("a\0c", 3)}},
     .out = pc_text("aIL--63")},
    {.name = "BackOddByteAtTheEndDiscarded", .args = {"-f", "UTF-16LE", "-t", "EUC-JP", "--illegal=discard", "@u"},
     .files = {{"u", std::string("a\0\x3D\xD8" "c", 5)}}, .out = "a"},
    {.name = "BackCutTailAfterTheLastPiece", .args = {"-j", "3", "-t", "EUC-JP", "--illegal=hex", "@big"},
     .files = {{"big", kLines + "x\xE3"}}, .out = kLines + "xIL--E3"},
    {.name = "ReplaceInvalidAloneReplacesIllegalToo", .args = {"--input=wchar", "--replace-invalid", "@w"},
     .files = {{"w", pc({kIllegal})}}, .out = kReplaced4},
    {.name = "ReplaceInvalidWithIllegalDiscard", .args = {"--input=wchar", "--replace-invalid", "--illegal=discard", "@w"},
     .files = {{"w", pc({kIllegal, 0x41}) + "\x42"}}, .out = utf16({0x41, 0xFFFD})},
    {.name = "ReplaceInvalidWithIllegalErrorIsContradictory", .args = {"--replace-invalid", "--illegal=error"},
     .status = 2, .err = {"cannot be combined with --illegal=error", kUsageHint}},

    // ---- non-identical characters
    {.name = "NonIdenticalKeptAsReplacementAndCounted", .args = {"--stats", "@t"}, .files = {{"t", "x" + kUnmapped}},
     .out = utf16({0x78, 0xFFFD}),
     .err = {"icvconv: characters read: 2\n", "icvconv: irreversible conversions (unmapped characters and replacements): 1\n",
             "icvconv: UTF-16 units written: 2 (4 bytes)\n"}},
    {.name = "NonIdenticalKeepSpelledOut", .args = {"--non-identical=keep", "@t"}, .files = {{"t", kUnmapped}},
     .out = utf16({0xFFFD})},
    // Without --stats or a --non-identical choice, a line at the end tells
    // how many characters became U+FFFD; the status stays 0.
    {.name = "UnmappedCharactersAreToldAtTheEnd", .args = {"@t"}, .files = {{"t", "x" + kUnmapped + kUnmapped}},
     .out = utf16({0x78, 0xFFFD, 0xFFFD}), .err = {"icvconv: 2 characters had no Unicode counterpart and were" + kUnmappedHint}},
    {.name = "OneUnmappedCharacterIsToldInTheSingular", .args = {"-"}, .stdin_data = kUnmapped,
     .out = utf16({0xFFFD}), .err = {"icvconv: 1 character had no Unicode counterpart and was" + kUnmappedHint}},
    {.name = "UnmappedProcessCodeIsTold", .args = {"--input=wchar", "@w"}, .files = {{"w", pc({kUnmappedValue})}},
     .out = utf16({0xFFFD}), .err = {"icvconv: 1 character " + kUnmappedNote}},
    {.name = "UnmappedNoteUnderString", .args = {"--string", "@t"}, .files = {{"t", kUnmapped + "a"}},
     .out = utf16({0xFFFD, 0x61}), .err = {"icvconv: 1 character " + kUnmappedNote}},
    {.name = "UnmappedNoteAfterAConversionError", .args = {"@t"}, .files = {{"t", kUnmapped + "\xA0"}}, .status = 1,
     .out = utf16({0xFFFD}), .err = {"invalid EUC-JP sequence A0 at byte offset 2\n", "icvconv: 1 character " + kUnmappedNote}},
    {.name = "UnmappedNoteSilenced", .args = {"-s", "@t"}, .files = {{"t", kUnmapped}}, .out = utf16({0xFFFD})},
    {.name = "UnmappedNoteGivesWayToStats", .args = {"--stats", "@t"}, .files = {{"t", kUnmapped}},
     .out = utf16({0xFFFD}), .err = {"irreversible conversions (unmapped characters and replacements): 1\n"},
     .err_lacks = {kUnmappedNote}},
    // Replacements of bad text are not unmapped characters.
    {.name = "UnmappedNoteLeavesOutReplacedText", .args = {"--illegal=replace", "@t"},
     .files = {{"t", "\xA0" + kUnmapped + "\xFF\xA4"}}, .out = utf16({0xFFFD, 0xFFFD, 0xFFFD, 0xFFFD}),
     .err = {"icvconv: 1 character had no Unicode counterpart and was" + kUnmappedHint}},
    {.name = "NoUnmappedNoteForReplacedTextAlone", .args = {"--illegal=hex", "--replace-invalid", "@t"},
     .files = {{"t", "\xA0" "a\xA4"}}, .out = hex16("IL", 0xA0) + utf16({0x61, 0xFFFD})},
    // In process code the module counts replaced illegal values with the
    // unmapped characters, so no number could be told.
    {.name = "NoUnmappedNoteForReplacedProcessCode", .args = {"--input=wchar", "--illegal=replace", "@w"},
     .files = {{"w", pc({kIllegal, kUnmappedValue})}}, .out = kReplaced4 + utf16({0xFFFD})},
    {.name = "NonIdenticalDiscard", .args = {"--non-identical=discard", "--stats", "@t"},
     .files = {{"t", "x" + kUnmapped + "y"}}, .out = ascii16("xy"), .err = {"irreversible conversions (unmapped characters and replacements): 1\n"}},
    // Text's forms spell the text's bytes, one cell of each code set that
    // has unmapped cells (G1 two bytes, G2 8E xx, G3 8F xx xx), ASCII between
    // them; with several workers too. Process code's spell its values'.
    {.name = "NonIdenticalHexOfTheTextBytes", .args = {"--non-identical=hex", "--stats", "@t"},
     .files = {{"t", kTextCells}}, .out = kTextCellForms,
     .err = {"irreversible conversions (unmapped characters and replacements): 3\n"}},
    {.name = "NonIdenticalHexOfTheTextBytesInWorkers", .args = {"-j", "4", "--non-identical=hex", "--stats", "@t"},
     .files = {{"t", kLines + kTextCells + kLines}}, .out = ascii16(kLines) + kTextCellForms + ascii16(kLines),
     .err = {"irreversible conversions (unmapped characters and replacements): 3\n"}},
    {.name = "NonIdenticalHexOfTheTextBytesFromStdin", .args = {"-j", "4", "--non-identical=hex"},
     .stdin_data = kLines + kTextCells + kLines, .out = ascii16(kLines) + kTextCellForms + ascii16(kLines)},
    {.name = "NonIdenticalHexOfTheValue", .args = {"--input=wchar", "--non-identical=hex", "@w"},
     .files = {{"w", pc({kUnmappedValue})}},
     .out = hex16("NI", kUnmappedValue & 0xFF) + hex16("NI", (kUnmappedValue >> 8) & 0xFF) +
            hex16("NI", (kUnmappedValue >> 16) & 0xFF) + hex16("NI", kUnmappedValue >> 24)},
    // Restoring a text's forms gives back the text's bytes.
    {.name = "RestoredTextFormsAreTheTextBytes", .args = {"--restore=non-identical", "@t"},
     .files = {{"t", "xNI--A9NI--A1y"}}, .out = ascii16("x") + kUnmapped + ascii16("y")},
    {.name = "NonIdenticalSkip", .args = {"--non-identical=skip", "--stats", "@t"},
     .files = {{"t", "x" + kUnmapped + "y"}}, .out = ascii16("xy"), .err = {"irreversible conversions (unmapped characters and replacements): 1\n"}},

    // ---- hex restoration
    {.name = "HexFormsStayWithoutRestore", .args = {"--input=wchar", "@w"}, .files = {{"w", pc_text("IL--41")}},
     .out = ascii16("IL--41")},
    {.name = "RestoreIllegal", .args = {"--input=wchar", "--restore=illegal", "@w"},
     .files = {{"w", pc_text("<IL--41>")}}, .out = ascii16("<") + "A" + ascii16(">")},
    {.name = "RestoreAcceptsEitherPrefix", .args = {"--input=wchar", "--restore=non-identical", "@w"},
     .files = {{"w", pc_text("IL--FENI--0A")}}, .out = "\xFE\x0A"},
    {.name = "RestoreList", .args = {"--input=wchar", "--restore=illegal,non-identical", "@w"},
     .files = {{"w", pc_text("NI--7E")}}, .out = "~"},
    {.name = "RestoreFromText", .args = {"--restore=illegal", "@t"}, .files = {{"t", "IL--41"}}, .out = "A"},
    {.name = "RestoreNoneIsOff", .args = {"--restore=none", "@t"}, .files = {{"t", "IL--41"}},
     .out = ascii16("IL--41")},
    {.name = "RestoreUnknownWord", .args = {"--restore=illegal,bogus"}, .status = 2,
     .err = {"invalid value 'bogus' for --restore (choose from none, illegal, non-identical)"}},

    // ---- string mode and NUL
    {.name = "StreamingKeepsNul", .args = {"@t"}, .files = {{"t", std::string("ab\0cd", 5)}},
     .out = ascii16(std::string("ab\0cd", 5))},
    {.name = "KeepNulWithoutStringIsAUsageError", .args = {"--keep-nul", "@t"}, .files = {{"t", "a"}}, .status = 2,
     .err = {"--keep-nul applies to --string only", kUsageHint}},
    {.name = "StringEndsAtNul", .args = {"--string", "--stats", "@t"}, .files = {{"t", std::string("ab\0cd", 5)}},
     .out = ascii16("ab"),
     .err = {"icvconv: @t: the string ends at the NUL value at byte offset 2", "characters read: 2\n"}},
    {.name = "StringKeepNul", .args = {"--string", "--keep-nul", "@t"}, .files = {{"t", std::string("ab\0cd", 5)}},
     .out = ascii16(std::string("ab\0cd", 5))},
    {.name = "StringWchar", .args = {"--string", "--input=wchar", "@w"}, .files = {{"w", pc({0x30001222, 0x41})}},
     .out = utf16({0x3042, 0x41})},
    {.name = "StringIllegalStopsWithItsOffset", .args = {"--string", "--input=wchar", "@w"},
     .files = {{"w", pc({0x41, 0x42, kIllegal})}}, .status = 1, .out = ascii16("AB"),
     .err = {"icvconv: @w: illegal process-code value 0x40000080 at byte offset 8\n"}},
    {.name = "StringIllegalReplace", .args = {"--string", "--input=wchar", "--illegal=replace", "@w"},
     .files = {{"w", pc({kIllegal, 0x41})}}, .out = kReplaced4 + ascii16("A")},
    {.name = "StringInvalidEucjpReplace", .args = {"--string", "--illegal=replace", "@t"},
     .files = {{"t", "a\xA0" + kA}}, .out = utf16({0x61, 0xFFFD, 0x3042})},
    {.name = "StringInvalidEucjpStops", .args = {"--string", "@t"}, .files = {{"t", "ab\xFF"}}, .status = 1,
     .out = ascii16("ab"), .err = {"@t: invalid EUC-JP sequence FF at byte offset 2"}},
    {.name = "StringNulBeforeInvalidEucjpWins", .args = {"--string", "@t"},
     .files = {{"t", std::string("a\0\x80", 3)}}, .out = ascii16("a"), .err = {"ends at the NUL value at byte offset 1"}},
    {.name = "StringIncompleteValueReplaced", .args = {"--string", "--input=wchar", "--replace-invalid", "@w"},
     .files = {{"w", pc({0x41}) + "\x42"}}, .out = utf16({0x41, 0xFFFD})},
    {.name = "StringRefusesIllegalHex", .args = {"--string", "--illegal=hex"}, .status = 2,
     .err = {"--string honours --illegal=error|replace only", kUsageHint}},
    {.name = "StringRefusesNonIdenticalChoice", .args = {"--string", "--non-identical=skip"}, .status = 2,
     .err = {"--string honours --non-identical=keep only"}},
    {.name = "StringRefusesRestore", .args = {"--string", "--restore=illegal"}, .status = 2,
     .err = {"--string cannot restore hex forms"}},

    // ---- module
    {.name = "ModuleDirOption", .args = {"--module-dir=" + kModuleDir, "@t"}, .files = {{"t", kA}},
     .out = utf16({0x3042})},
    {.name = "ModuleDirWithoutTheModule", .args = {"--module-dir=/nonexistent", "@t"}, .files = {{"t", "a"}},
     .status = 2, .err = {"wchar_t-eucJP_TO_UTF-16LE.so: no module found (searched: /nonexistent); name its directory "
                          "with --module-dir=DIR or WUK_ICONV_MODULE_DIR=DIR\n"}},
    {.name = "BuildTreeBinaryFindsTheBuildTreeModule", .args = {"--version"},
     .out_has = {"module: " + kModuleDir + "/wchar_t-eucJP_TO_UTF-16LE.so (interface version 1)\n"}, .module_env = false},
    {.name = "BuildTreeBinaryConvertsWithoutHelp", .args = {"@t"}, .files = {{"t", kA}}, .out = utf16({0x3042}),
     .module_env = false},
    {.name = "BuildTreeBinaryListsItsOwnTreeOnly", .args = {"--list"},
     .out_has = {"\n" + kModuleDir + ":\n  ", "\n  wchar_t-eucJP -> UTF-16LE  version 1  " + kModuleDir},
     .module_env = false},
    {.name = "List", .args = {"--list"}, .status = 0,
     .out_has = {"-f EUC-JP text: EUC-JP, UJIS, X-EUC-JP, EUCJIS, csEUCPkdFmtJapanese, "
                 "Extended_UNIX_Code_Packed_Format_for_Japanese, EUC-JP-WUK, EUC-JP-WUK-REPLACE, EUC-JP-WUK-HEX, "
                 "EUC-JP-WUK-RESTORE\n",
                 "-f eucJP process code: wchar_t-eucJP, eucJP-wchar, WCHAR_T-EUCJP, WCHAR_T-EUCJP-REPLACE, "
                 "WCHAR_T-EUCJP-HEX, WCHAR_T-EUCJP-RESTORE\n",
                 "-f suffixes of WCHAR_T-EUCJP and EUC-JP-WUK: -REPLACE (--illegal=replace), -HEX (--illegal=hex "
                 "--non-identical=hex), -RESTORE (--restore=illegal,non-identical)\n",
                 "-t UTF-16LE: UTF-16LE, X-UTF-16LE, UnicodeLittleUnmarked\n-t UTF-8: UTF-8\n",
                 "-f UTF-8: UTF-8\n-f UTF-16LE: UTF-16LE, X-UTF-16LE, UnicodeLittleUnmarked\n",
                 "-t eucJP process code (from UTF-8 or UTF-16LE): wchar_t-eucJP, eucJP-wchar, WCHAR_T-EUCJP, "
                 "WCHAR_T-EUCJP-REPLACE, WCHAR_T-EUCJP-HEX\n",
                 kModuleDir + ":\n", "  wchar_t-eucJP -> UTF-16LE  version 1  " + kModuleDir +
                                         "/wchar_t-eucJP_TO_UTF-16LE.so\n"}},
    {.name = "ListOfAnEmptyDirectory", .args = {"--list", "--module-dir=@empty"}, .files = {{"empty", ""}},
     .status = 2, .out_has = {"  no modules\n"}},

    // ---- reports
    {.name = "StatsCountsUnitsAndBytes", .args = {"--stats", "@t"}, .files = {{"t", "ab" + kA}},
     .out = utf16({0x61, 0x62, 0x3042}),
     .err = {"characters read: 3\n", "irreversible conversions (unmapped characters and replacements): 0\n", "UTF-16 units written: 3 (6 bytes)\n"}},
    {.name = "StatsAfterAnError", .args = {"--stats", "@t"}, .files = {{"t", "ab\xA0"}}, .status = 1,
     .out = ascii16("ab"), .err = {"invalid EUC-JP sequence A0", "characters read: 2\n"}},
    {.name = "ProgressIsQuietOffATerminal", .args = {"--progress", "@t"}, .files = {{"t", "a"}}, .out = ascii16("a")},
    {.name = "Help", .args = {"--help"},
     .out_has = {"Usage: icvconv [OPTION]... [FILE]...", "-o, --output=FILE", "--input=FORM", "--string",
                 "--illegal=WHAT", "--replace-invalid", "--non-identical=WHAT", "--restore=LIST", "--keep-nul",
                 "--module-dir=DIR", "--list", "--stats", "--progress", "-h, -?, --help", "--usage", "-V, --version",
                 "Exit status"}},
    {.name = "HelpShort", .args = {"-h"}, .out_has = {"Usage: icvconv [OPTION]... [FILE]..."}},
    {.name = "HelpQuestionMark", .args = {"-?"}, .out_has = {"Usage: icvconv [OPTION]... [FILE]...", "Exit status"}},
    {.name = "HelpQuestionMarkInABundle", .args = {"-s?"}, .out_has = {"Usage: icvconv [OPTION]... [FILE]..."}},
    {.name = "Usage", .args = {"--usage"},
     .out = "Usage: icvconv [-cls?hV] [-f NAME] [-t NAME] [-o FILE] [-j N]\n"
            "            [--from-code=NAME] [--to-code=NAME] [--output=FILE] [--jobs=N]\n"
            "            [--input=eucjp|wchar] [--illegal=error|discard|hex|replace]\n"
            "            [--replace-invalid] [--non-identical=keep|discard|hex|skip]\n"
            "            [--restore=illegal,non-identical] [--string] [--keep-nul]\n"
            "            [--module-dir=DIR] [--list] [--stats] [--progress] [--silent]\n"
            "            [--verbose] [--help] [--usage] [--version] [FILE...]\n"},
    {.name = "UsageAbbreviated", .args = {"--usa"}, .out_has = {"Usage: icvconv [-cls?hV]"}},
    {.name = "UsageTakesNoValue", .args = {"--usage=x"}, .status = 2, .err = {"option --usage takes no value"}},
    {.name = "Version", .args = {"--version"},
     .out_has = {"icvconv (wuk_iconv) ", "host interface version 1\n",
                 "module: " + kModuleDir + "/wchar_t-eucJP_TO_UTF-16LE.so (interface version 1)\n"}},
    {.name = "VersionShort", .args = {"-V"}, .out_has = {"icvconv (wuk_iconv) "}},

    // ---- usage errors
    {.name = "UnknownOption", .args = {"--bogus"}, .status = 2, .err = {"icvconv: unknown option '--bogus'\n", kUsageHint}},
    {.name = "UnknownShortOption", .args = {"-x"}, .status = 2, .err = {"unknown option '-x'"}},
    {.name = "BadIllegalWord", .args = {"--illegal=bogus"}, .status = 2,
     .err = {"invalid value 'bogus' for --illegal (choose from error, discard, hex, replace)"}},
    {.name = "BadNonIdenticalWord", .args = {"--non-identical=bogus"}, .status = 2,
     .err = {"(choose from keep, discard, hex, skip)"}},
    {.name = "BadInputWord", .args = {"--input=utf8"}, .status = 2, .err = {"invalid value 'utf8' for --input"}},
    // A value is a whole word: a prefix or nothing is no choice.
    {.name = "PartialIllegalWord", .args = {"--illegal=disc", "@t"}, .files = {{"t", "a"}}, .status = 2,
     .err = {"icvconv: invalid value 'disc' for --illegal (choose from error, discard, hex, replace)\n", kUsageHint}},
    {.name = "EmptyIllegalWord", .args = {"--illegal=", "@t"}, .files = {{"t", "a"}}, .status = 2,
     .err = {"invalid value '' for --illegal (choose from"}},
    {.name = "PartialNonIdenticalWord", .args = {"--non-identical=sk"}, .status = 2,
     .err = {"invalid value 'sk' for --non-identical"}},
    {.name = "EmptyNonIdenticalWord", .args = {"--non-identical", ""}, .status = 2,
     .err = {"invalid value '' for --non-identical"}},
    {.name = "PartialInputWord", .args = {"--input=wch"}, .status = 2, .err = {"invalid value 'wch' for --input"}},
    {.name = "PartialRestoreWord", .args = {"--restore=illegal,non"}, .status = 2,
     .err = {"invalid value 'non' for --restore"}},
    {.name = "EmptyRestoreList", .args = {"--restore="}, .status = 2, .err = {"invalid value '' for --restore"}},
    {.name = "TrailingCommaInRestore", .args = {"--restore=illegal,"}, .status = 2,
     .err = {"invalid value '' for --restore"}},
    {.name = "WordInAnotherCase", .args = {"--illegal=Discard"}, .status = 2,
     .err = {"invalid value 'Discard' for --illegal"}},
    {.name = "MissingValue", .args = {"--input"}, .status = 2, .err = {"option --input needs a value"}},
    {.name = "MissingOutputName", .args = {"-o"}, .status = 2, .err = {"option -o needs a value"}},
    {.name = "MissingJobs", .args = {"-j"}, .status = 2, .err = {"option -j needs a value"}},
    {.name = "BadJobs", .args = {"--jobs=many"}, .status = 2, .err = {"invalid value 'many' for --jobs"}},
    {.name = "EmptyJobs", .args = {"--jobs="}, .status = 2, .err = {"invalid value '' for --jobs"}},
    {.name = "NegativeJobs", .args = {"-j", "-1"}, .status = 2, .err = {"invalid value '-1' for --jobs"}},
    {.name = "MissingLongOutputName", .args = {"@t", "--output"}, .files = {{"t", "a"}}, .status = 2,
     .err = {"option --output needs a value"}},
    {.name = "EmptyOutputName", .args = {"-o", ""}, .status = 2, .err = {"option -o needs a file name"}},
    {.name = "ValueOnAShortOptionsLongName", .args = {"--help=x"}, .status = 2, .err = {"option --help takes no value"}},
    {.name = "AmbiguousAbbreviation", .args = {"--st", "@t"}, .files = {{"t", "a"}}, .status = 2,
     .err = {"ambiguous option '--st' (could be --string, --stats)"}},
    {.name = "UnknownShortOptionInABundle", .args = {"-sx"}, .status = 2, .err = {"unknown option '-x'"}},
    {.name = "ValueOnAFlag", .args = {"--stats=yes"}, .status = 2, .err = {"option --stats takes no value"}},
};

// Replaces each "@name" by the path that scratch gives for it. The "@" may stand anywhere, so
// "--output=@out" and "-o@out2" both work. A name runs as far as letters, digits and underscores
// go: "@t/out" becomes the path of t followed by "/out", and "@out2" is a single name. Text
// without an "@" comes back unchanged.
std::string substitute(std::string text, const ScratchDir &scratch) {
    for (size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at)) {
        size_t end = at + 1;
        while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
        // An "@" with no name behind it stays as it is. The step past it is needed, for the search
        // would otherwise find the same position again without end.
        if (end == at + 1) {
            ++at;
            continue;
        }
        // The path is asked for without the "@". Whether a file of that name exists plays no part
        // here, so this serves inputs already written, outputs still to come and names meant to be
        // absent.
        const std::string path = scratch.path(text.substr(at + 1, end - at - 1));
        text.replace(at, end - at, path);
        // Goes on behind the inserted path, so that an "@" in the scratch directory's own name is
        // not taken for another file name.
        at += path.size();
    }
    return text;
}

// Shown by name in test listings and failures.
void PrintTo(const CliCase &c, std::ostream *os) { *os << c.name; }

// Holds no state. The scratch directory belongs to the test body, so rows can run alone or in any
// order without seeing each other's files.
class Cli : public testing::TestWithParam<CliCase> {};

// Sets up all that the row describes before the run and checks afterwards. The comparisons use
// EXPECT, so that a failing row shows its status, output and messages together. ASSERT stands
// where going on would tell nothing more, as when the directory could not be made or the output
// file is not there.
TEST_P(Cli, Behaves) {
    const CliCase &c = GetParam();
    ScratchDir scratch;
    for (const auto &[name, content] : c.files) {
        // ListOfAnEmptyDirectory needs a directory without modules, which a pair of name and
        // content cannot express, so this one name is made into a directory. A row that wants a
        // plain file has to choose another name.
        if (name == "empty") {
            ASSERT_EQ(mkdir(scratch.path("empty").c_str(), 0755), 0);
            continue;
        }
        scratch.file(name, content);
    }
    std::vector<std::string> args;
    // Applied to whole arguments, option values included, which is what lets a row write
    // --module-dir=@empty or --output=@out.
    for (const std::string &a : c.args) args.push_back(substitute(a, scratch));
    ProcessSpec spec = icvconv_spec(scratch, args);
    if (!c.module_env) {
        // icvconv_spec has already set the variable, so that setting is dropped first. Listing it
        // in unset_env covers a value exported by whoever runs the tests; such a value would
        // decide where the module comes from, and the row would no longer show that the binary
        // finds it by itself.
        spec.env.clear();
        spec.unset_env.push_back("WUK_ICONV_MODULE_DIR");
    }
    // Has to happen before the run, or there would be nothing for icvconv to keep or truncate.
    // substr(1) takes off the "@", turning "@out" into the bare name "out" that scratch.file
    // takes.
    if (!c.existing.empty()) scratch.file(c.out_file.substr(1), c.existing);
    // The name begins with a dot, which substitute does not accept in a name, so no "@name" in a
    // row can mean this file by accident.
    if (!c.stdin_data.empty()) spec.stdin_file = scratch.file(".stdin", c.stdin_data);

    const ProcessResult r = run_process(spec);
    // Checked apart from the status, so that a crash is seen as a crash even in a row that expects
    // the run to fail.
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, c.status) << r.err;
    if (c.out_has.empty()) {
        // Both sides go through dump because much of the expected output is UTF-16LE, full of NUL
        // bytes that a plain message would not show well. An empty `out` is compared too, so
        // anything written beside a usage error fails the row.
        EXPECT_EQ(dump(r.out), dump(c.out));
    } else {
        for (const std::string &part : c.out_has) {
            // Looks for each part by itself, so neither their order nor the text between them is
            // checked. Where two lines must be neighbours the row puts them into one part, as List
            // does with the -t UTF-16LE and -t UTF-8 lines.
            EXPECT_NE(r.out.find(part), std::string::npos) << part << "\nin:\n" << r.out;
        }
    }
    if (c.err.empty()) {
        // A warning that the row does not foresee fails it. The rows for -s need this, since
        // silence is what they test, and plain conversions are held to the same rule: a stray note
        // about unmapped characters would show up here.
        EXPECT_EQ(r.err, "");
    }
    for (const std::string &part : c.err) {
        // The scratch directory differs from run to run, so paths can only be filled in now. A
        // part such as "icvconv: @w: illegal process-code value 0x40000080 at byte offset 4" then
        // checks the program's name, the file and the offset in one piece.
        const std::string expected = substitute(part, scratch);
        EXPECT_NE(r.err.find(expected), std::string::npos) << "expected: " << expected << "\nstderr: " << r.err;
    }
    for (const std::string &part : c.err_lacks) EXPECT_EQ(r.err.find(part), std::string::npos) << r.err;
    // "-" names standard output, never a file.
    struct stat dash;
    // The scratch directory is also the child's working directory, so a "-" mistaken for a file
    // name would leave its file here. This runs for all rows, not just those that pass -o -.
    EXPECT_NE(stat(scratch.path("-").c_str(), &dash), 0) << "a file named - was written";
    if (!c.out_file.empty()) {
        struct stat st;
        // Stops the test when the file is absent, before read_file is asked for it.
        ASSERT_EQ(stat(substitute(c.out_file, scratch).c_str(), &st), 0) << c.out_file << " does not exist";
        // Applies to failed runs as well. OutputFailingLaterKeepsWhatWasConverted expects "a" in
        // UTF-16LE in place of "old", because output had begun; OutputFailingAtOnceKeepsTheFile
        // still expects "old", because no byte was converted before the fault.
        EXPECT_EQ(dump(read_file(substitute(c.out_file, scratch))), dump(c.written));
    }
}

// Makes one test per row. The lambda names it after the row instead of its index, so
// --gtest_filter=Options/Cli.Behaves/List picks out a single row, and a row keeps its name when
// others are added above it.
INSTANTIATE_TEST_SUITE_P(Options, Cli, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CliCase> &info) { return info.param.name; });

}  // namespace

namespace {

// Every name --list shows is accepted where it says, in any case and with
// '-' and '_' swapped or dropped, and converts what it names.
TEST(EncodingNames, EveryListedNameWorksInEverySpelling) {
    // Takes the names from the program's own list and not from a copy kept here, so a name added
    // under one of these headings is tried without any change to the test.
    ScratchDir scratch;
    const ProcessResult list = run_process(icvconv_spec(scratch, {"--list"}));
    // All that follows reads this output, so the test ends here if --list fails.
    ASSERT_EQ(list.exit_status, 0) << list.err;
    const std::string text = scratch.file("t", "\xA4\xA2");
    // The value 0x30001222, low byte first. The length 4 is needed: the third byte is NUL, and a
    // plain literal would end after two. All four inputs hold the same character, so each heading
    // can be checked against one fixed string.
    const std::string wchar = scratch.file("w", std::string("\x22\x12\x00\x30", 4));
    const std::string utf8 = scratch.file("u8", "\xE3\x81\x82");
    const std::string utf16le = scratch.file("u16", "\x42\x30");
    struct Form {
        // `heading` has to match the start of a --list line exactly, with the blank after the
        // colon, because the names are cut out right behind it. `input` points into the path
        // strings above, which live as long as the test.
        const char *heading, *option, *input;
        // Without -t, text and process code come out as UTF-16LE, 42 30, while Unicode input comes
        // out as EUC-JP text, A4 A2. For the -t headings it is the character in the form that the
        // listed names stand for.
        std::string expected;  // U+3042 either way
        // Null for the -f headings, where the listed name itself says what the input is. For the
        // -t headings it fixes the source, so that the target name is the only thing that varies
        // between runs.
        const char *from = nullptr;  // -f with each -t name
    };
    // Covers the headings that are followed by names. The line of suffixes that --list prints as
    // well has no entry, since -REPLACE and the like are endings and not names that could be
    // passed to -f.
    const Form forms[] = {{"-f EUC-JP text: ", "-f", text.c_str(), "\x42\x30"},
                          {"-f eucJP process code: ", "-f", wchar.c_str(), "\x42\x30"},
                          {"-f UTF-8: ", "-f", utf8.c_str(), "\xA4\xA2"},
                          {"-f UTF-16LE: ", "-f", utf16le.c_str(), "\xA4\xA2"},
                          {"-t UTF-16LE: ", "-t", text.c_str(), "\x42\x30", "EUC-JP"},
                          {"-t UTF-8: ", "-t", text.c_str(), "\xE3\x81\x82", "EUC-JP"},
                          {"-t EUC-JP text (from UTF-8 or UTF-16LE): ", "-t", utf8.c_str(), "\xA4\xA2", "UTF-8"},
                          {"-t eucJP process code (from UTF-8 or UTF-16LE): ", "-t", utf8.c_str(),
                           std::string("\x22\x12\x00\x30", 4), "UTF-8"}};
    for (const Form &form : forms) {
        const size_t at = list.out.find(form.heading);
        // A heading that is reworded in --list stops the test; passing over it would leave its
        // names untried without a sign.
        ASSERT_NE(at, std::string::npos) << form.heading;
        const size_t begin = at + std::strlen(form.heading);
        // The rest of the heading's line, with one more ", " put on so that the last name ends
        // like the others. "UTF-16LE, X-UTF-16LE" becomes "UTF-16LE, X-UTF-16LE, " and needs no
        // special case.
        std::string names = list.out.substr(begin, list.out.find('\n', begin) - begin) + ", ";
        // Each turn takes the name before the first ", " and then erases it with its separator,
        // two characters, until no separator is left. The erase runs after the body, which is why
        // `name` is a copy and not a view into `names`.
        for (size_t comma; (comma = names.find(", ")) != std::string::npos; names.erase(0, comma + 2)) {
            const std::string name = names.substr(0, comma);
            // For wchar_t-eucJP these become wchar_t-eucjp, WCHAR_T-EUCJP, wchar-t_eucJP and
            // wcharteucJP.
            std::string lower, upper, swapped, bare;
            for (char ch : name) {
                // tolower and toupper are defined only for values of unsigned char and EOF, hence
                // the cast before the call; the outer one turns the int result back into a char.
                lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                upper += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                swapped += ch == '-' ? '_' : ch == '_' ? '-' : ch;
                if (ch != '-' && ch != '_') bare += ch;
            }
            // Some spellings coincide, as UTF-8 does with its own upper case. The run is then
            // simply repeated.
            for (const std::string &spelling : {name, lower, upper, swapped, bare}) {
                std::vector<std::string> args = {form.option, spelling, form.input};
                // Goes in front, so that the command reads -f EUC-JP -t NAME FILE.
                if (form.from != nullptr) args.insert(args.begin(), {"-f", form.from});
                const ProcessResult r = run_process(icvconv_spec(scratch, args));
                EXPECT_EQ(r.exit_status, 0) << form.option << " " << spelling << ": " << r.err;
                // Names with a policy suffix give the same bytes as the others here, because the
                // input holds no invalid sequence, no unmapped character and no hex form for the
                // policy to act on. What the suffixes do is tested in MeanTheirOptions.
                EXPECT_EQ(r.out, form.expected) << form.option << " " << spelling;
            }
        }
    }
}

// Each name of the glibc package's charsets does what the options it stands
// for do, on input with a fault of every kind: the same bytes out, the same
// exit status, the same messages and counts.
TEST(PackageCharsetNames, MeanTheirOptions) {
    // Compares two runs with each other and not with fixed bytes, so a change in what a policy
    // writes does not touch this test as long as name and options change together. The bytes
    // themselves are pinned in the table of rows above.
    ScratchDir scratch;
    // Hex forms, an unmapped cell, invalid bytes, and a character cut at the end.
    const std::string text = scratch.file("t", "a" + kA + "IL--41NI--7E" + kUnmapped + "\xA0" "b\xFF\xA4");
    // The process-code counterpart: two characters, the text of two hex forms, an unmapped value,
    // an illegal one, a B and a lone 42, the first byte of a value of four. The forms stand before
    // the illegal value so that a run which stops there has already written them, and a restoring
    // run differs from a plain one.
    const std::string wchar = scratch.file(
        "w", pc({0x41, 0x30001222}) + pc_text("IL--41NI--7E") + pc({kUnmappedValue, kIllegal, 0x42}) + "\x42");
    struct Meaning {
        // `name` holds the arguments with the charset name, `options` those said to mean the same.
        // Where `options` has neither -f nor --input it relies on the default, EUC-JP text.
        std::vector<std::string> name, options;
        // A reference because its address is compared with that of `wchar` below to choose the
        // result set. A copy would have an address of its own, and all results would land in the
        // set for text.
        const std::string &input;
    };
    // Refused combinations belong here too. --string does not take --illegal=hex, so the last pair
    // ends in a usage error on both sides, and the message has to be the same whether the policy
    // came from the name or from the options.
    const Meaning meanings[] = {
        {{"-f", "EUC-JP-WUK"}, {"-f", "EUC-JP"}, text},
        {{"-f", "euc_jp_wuk-replace"}, {"--illegal=replace"}, text},
        {{"-f", "EUC-JP-WUK-HEX"}, {"--illegal=hex", "--non-identical=hex"}, text},
        {{"--from-code=Euc-Jp-Wuk-Restore//"}, {"--restore=illegal,non-identical"}, text},
        {{"-f", "WCHAR_T-EUCJP"}, {"--input=wchar"}, wchar},
        {{"-f", "WCHAR_T-EUCJP-REPLACE"}, {"--input=wchar", "--illegal=replace"}, wchar},
        {{"-f", "wchart-eucjp-hex"}, {"--input=wchar", "--illegal=hex", "--non-identical=hex"}, wchar},
        {{"-f", "WCHAR_T-EUCJP-RESTORE"}, {"--input=wchar", "--restore=illegal,non-identical"}, wchar},
        // The name alone sets no policy; options repeating a suffix's are welcome.
        {{"-f", "EUC-JP-WUK", "--illegal=discard"}, {"--illegal=discard"}, text},
        {{"-f", "EUC-JP-WUK-HEX", "--illegal=hex", "--restore=none"}, {"--illegal=hex", "--non-identical=hex"}, text},
        {{"-f", "EUC-JP-WUK-REPLACE", "--replace-invalid"}, {"--illegal=replace"}, text},
        // A suffix names both choices -c would make, so -c adds nothing.
        {{"-c", "-f", "EUC-JP-WUK-REPLACE"}, {"--illegal=replace"}, text},
        {{"-c", "-f", "WCHAR_T-EUCJP-RESTORE"}, {"--input=wchar", "--restore=illegal,non-identical"}, wchar},
        {{"-c", "-f", "EUC-JP-WUK-HEX"}, {"-c", "--illegal=hex", "--non-identical=hex"}, text},
        // The last -f counts, its suffix with it.
        {{"-f", "EUC-JP-WUK-HEX", "-f", "EUC-JP", "--illegal=discard"}, {"--illegal=discard"}, text},
        {{"-f", "EUC-JP-WUK-REPLACE", "--string"}, {"--illegal=replace", "--string"}, text},
        {{"-f", "WCHAR_T-EUCJP-HEX", "--string"}, {"--input=wchar", "--illegal=hex", "--non-identical=hex", "--string"},
         wchar},
    };
    // Index 0 collects the results for text and index 1 those for process code.
    std::set<std::string> seen[2];  // the results of the names alone on each input
    for (const Meaning &m : meanings) {
        // The second round adds --stats, so that the counts on standard error are compared as
        // well. The first round is still needed: without --stats or a --non-identical choice
        // icvconv prints its note on unmapped characters, which the counts replace.
        for (const std::vector<std::string> &extra : {std::vector<std::string>{}, {"--stats"}}) {
            // Copies, since --stats and the input file are appended to them and the pair is used
            // again in the next round.
            std::vector<std::string> by_name = m.name, by_options = m.options;
            for (std::vector<std::string> *args : {&by_name, &by_options}) {
                args->insert(args->end(), extra.begin(), extra.end());
                args->push_back(m.input);
            }
            const ProcessResult named = run_process(icvconv_spec(scratch, by_name));
            const ProcessResult optioned = run_process(icvconv_spec(scratch, by_options));
            std::string shown;
            for (const std::string &a : by_name) shown += a + " ";
            EXPECT_EQ(named.exit_status, optioned.exit_status) << shown << named.err;
            EXPECT_EQ(dump(named.out), dump(optioned.out)) << shown;
            // Compares the messages in full. Both runs read the same file, so paths agree, and a
            // message about the input must not depend on whether a name or an option set the
            // policy.
            EXPECT_EQ(named.err, optioned.err) << shown;
            // At most two arguments means a charset name and nothing else: "-f NAME", or the
            // single "--from-code=NAME//". Rows with -c or a further option have three or more and
            // would say nothing about the name alone. Status, messages and output are joined into
            // one string, so two policies count as different if one of the three differs.
            if (extra.empty() && m.name.size() <= 2)
                seen[&m.input == &wchar].insert(std::to_string(named.exit_status) + named.err + named.out);
        }
    }
    // The inputs tell the four policies apart.
    EXPECT_EQ(seen[0].size(), 4u);
    // The four are the plain name, -REPLACE, -HEX and -RESTORE. If two of them gave the same
    // result on these inputs, a name tied to the wrong policy could pass the comparisons above
    // unnoticed.
    EXPECT_EQ(seen[1].size(), 4u);
}

// --usage names every option the parser takes, and nothing else; --help
// describes each.
TEST(Usage, NamesEveryOption) {
    // Filled from the brackets of the usage text, with the hyphens kept, so that its entries have
    // the same form as those of known_options, such as "-c" and "--stats".
    std::set<std::string> named;
    // The constant is read directly, without a run of the binary; the row named Usage checks what
    // the binary prints for --usage.
    const std::string usage = icvconv::kUsageText;
    // Options are the brackets that open with a hyphen, so "[FILE...]" is passed over.
    for (size_t at = usage.find("[-"); at != std::string::npos; at = usage.find("[-", at + 1)) {
        // The word ends at the first "]", "=" or blank: "[--from-code=NAME]" gives --from-code,
        // "[-f NAME]" gives -f and "[-cls?hV]" gives -cls?hV. The character found here also tells
        // the last two apart, as a blank means one option with a value and "]" a bundle of flags.
        const size_t end = usage.find_first_of("]= ", at);
        const std::string word = usage.substr(at + 1, end - at - 1);
        // Long options have to be sorted out first. A flag such as "[--stats]" ends in "]" just
        // like the bundle and would otherwise be taken apart letter by letter.
        if (word.substr(0, 2) == "--") named.insert(word);
        else if (usage[end] == ' ') named.insert(word);  // "[-f NAME]"
        else
            for (char ch : word.substr(1)) named.insert({'-', ch});  // "[-cls?hV]"
    }
    const std::vector<std::string> known = icvconv::known_options();
    // Works in both directions: an option missing from the usage text fails, and so does one that
    // the text names but the parser does not know. As sets, the two may differ in order and in
    // repeats.
    EXPECT_EQ(named, std::set<std::string>(known.begin(), known.end()));
    const std::string help = icvconv::kHelpText;
    for (const std::string &option : known) {
        bool found = false;
        // Looks for the option as a word of its own. "-s" also occurs inside "--stats", where a
        // hyphen stands before it, so the search goes on until a match has a blank before it and a
        // blank, comma, "=" or line break after it. A match at the very end of the text does not
        // count: a string indexed at its size gives NUL, which is not among those characters.
        for (size_t at = help.find(option); !found && at != std::string::npos; at = help.find(option, at + 1))
            found = (at == 0 || help[at - 1] == ' ') &&
                    std::string(" ,=\n").find(help[at + option.size()]) != std::string::npos;
        EXPECT_TRUE(found) << option << " is not in --help";
    }
}

// A run that fails before any output creates no output file.
TEST(OutputFile, NotCreatedByARunThatFailsAtOnce) {
    ScratchDir scratch;
    // A0 cannot begin a character, so the run stops at its first byte with nothing converted.
    const std::string input = scratch.file("t", "\xA0");
    const ProcessResult r = run_process(icvconv_spec(scratch, {"-o", scratch.path("out"), input}));
    // Status 1 shows that the run got as far as the input. A refused command line would give 2 and
    // leave no output file either, but for another reason.
    EXPECT_EQ(r.exit_status, 1) << r.err;
    struct stat st;
    // The table cannot express this, because a row with out_file demands that the file be there
    // after the run.
    EXPECT_NE(stat(scratch.path("out").c_str(), &st), 0) << "the output file was created";
}

// -o naming the file that standard input reads is refused before a byte is
// written. Under a file-size limit, so that a refusal that fails cannot read
// back its own output forever: the child dies of SIGXFSZ instead.
TEST(OutputFile, NamingTheFileOnStandardInputIsRefused) {
    ScratchDir scratch;
    // Holds 5 + 4096 = 4101 bytes, far below the size limit set for the child, so the limit comes
    // into play only if the file starts to grow from its own output.
    const std::string f = scratch.file("f", "keep " + std::string(4096, 'a'));
    const std::string other = scratch.file("other", "b");
    // Standard input implied by the lack of a file, named by "-", and named after another file. In
    // the last case a check made only on reaching "-" would come too late, as the output of
    // `other` would already have gone into f.
    const std::vector<std::vector<std::string>> inputs = {{}, {"-"}, {other, "-"}};
    for (const std::vector<std::string> &files : inputs) {
        // Used for its environment and directories. argv is then replaced, since a shell has to
        // set the limit before icvconv starts.
        ProcessSpec spec = icvconv_spec(scratch, {});
        // The shell gets the binary as $0 and the rest as "$@", so the paths need no quoting
        // within the script. exec puts icvconv in the shell's place, and a death by SIGXFSZ is
        // then the child's own signal and not an exit status made up by a shell. ulimit -f counts
        // units of 512 bytes, which makes the limit 1 MiB.
        spec.argv = {"/bin/sh", "-c", "ulimit -f 2048 && exec \"$0\" \"$@\"", kIcvconv, "-o", f};
        spec.argv.insert(spec.argv.end(), files.begin(), files.end());
        // The same file as for -o, but handed over as an open descriptor. The arguments give no
        // second name for it, so comparing names alone could not find the clash.
        spec.stdin_file = f;
        const ProcessResult r = run_process(spec);
        const std::string shown = files.empty() ? "no file" : files.back();
        // Zero rules out the runaway copy that the size limit would have cut short.
        EXPECT_EQ(r.signal, 0) << shown;
        EXPECT_EQ(r.exit_status, 2) << shown << ": " << r.err;
        EXPECT_NE(r.err.find(f + ": the output file is also an input"), std::string::npos) << r.err;
        // The message alone would not show that the file was spared: opening it for output could
        // have truncated it before the refusal.
        EXPECT_EQ(read_file(f), "keep " + std::string(4096, 'a')) << shown;
    }
}

// The man page keeps up with --help: every long option --help names is
// described there too.
TEST(ManPage, DescribesEveryOptionOfHelp) {
    ScratchDir scratch;
    const ProcessResult help = run_process(icvconv_spec(scratch, {"--help"}));
    ASSERT_EQ(help.exit_status, 0);
    // roff writes a hyphen as \-.
    std::string page;
    // Undoes that while copying: a hyphen that follows a backslash overwrites the backslash, so
    // \-\-stats becomes --stats and can be found by its plain name. Hyphens written without a
    // backslash are copied as they are.
    for (char ch : read_file(WUK_MAN_PAGE)) {
        if (ch == '-' && !page.empty() && page.back() == '\\') page.back() = '-';
        else page += ch;
    }
    // A path that leads to an empty or wrong file fails once here, instead of once for each option
    // below.
    ASSERT_GT(page.size(), 1000u);

    // Counts the accepted matches, repeats included, for the check after the loop.
    size_t options = 0;
    // Moves on by the two hyphens just found, so a second option on the same line is still seen.
    for (size_t at = help.out.find("--"); at != std::string::npos; at = help.out.find("--", at + 2)) {
        size_t end = at + 2;
        // Takes letters and hyphens only: --output=FILE ends before the "=", while --from-code
        // keeps its inner hyphen.
        while (end < help.out.size() && (std::isalpha(static_cast<unsigned char>(help.out[end])) || help.out[end] == '-'))
            ++end;
        const std::string option = help.out.substr(at, end - at);
        // Options stand after a blank; "IL--XX" and the like do not.
        if (option.size() < 4 || option.back() == '-' || (at > 0 && help.out[at - 1] != ' ')) continue;
        ++options;
        // A plain substring search, so a longer option that begins with the same letters would
        // satisfy it as well.
        EXPECT_NE(page.find(option), std::string::npos) << option << " is not in the man page";
    }
    // If the layout of the help text changed so that no option stood after a blank, the loop would
    // check nothing and the test would pass. The count prevents that.
    EXPECT_GT(options, 12u);
}

}  // namespace
