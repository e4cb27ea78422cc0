// icvconv: converts EUC-JP text or eucJP process code to UTF-16LE through
// the wchar_t-eucJP_TO_UTF-16LE module, and UTF-8 or UTF-16LE back through
// UTF-16LE_TO_eucJP or UTF-16LE_TO_wchar_t-eucJP, each loaded the way a
// host loads it.
#include <cstdio>
#include <string>

#include "cli/help_text.h"
#include "wuk-iconv/icv_convert.h"
#include "cli/input_chain.h"
#include "cli/input_in_place.h"
#include "cli/messages.h"
#include "cli/module_lookup.h"
#include "cli/options.h"
#include "cli/output_file.h"
#include "cli/progress.h"

using namespace icvconv;

namespace {

int show_version(const Options &o) {
    std::printf("icvconv (wuk_iconv) %s\n", WUK_ICONV_VERSION);
    std::printf("host interface version %d\n", ICV_HOST_VERSION);
    icv_module module;
    std::string error;
    if (load_module(module, kForwardModule, module_search_dirs(o.module_dir), error)) {
        std::printf("module: %s (interface version %d)\n", module.path, static_cast<int>(module.version));
        icv_host_unload(&module);
    } else {
        std::printf("module: not found: %s\n", error.c_str());
    }
    return kExitOk;
}

// The host library's name of an input form.
int convert_input(InputForm form) {
    switch (form) {
    case InputForm::eucjp: return ICV_CONVERT_EUCJP;
    case InputForm::wchar: return ICV_CONVERT_WCHAR;
    case InputForm::utf8: return ICV_CONVERT_FROM_UTF8;
    case InputForm::utf16le: return ICV_CONVERT_FROM_UTF16LE;
    }
    return ICV_CONVERT_EUCJP;
}

// What the read and write callbacks of the host library work on.
struct Streams {
    InputChain input;
    Progress progress;
    OutputFile *output;
    const std::vector<std::string> *verbose_files;  // null without --verbose
    size_t told = 0;                                // the files reached that were reported
    bool left_out = false;                          // a file was left out
    InPlaceInput *in_place = nullptr;               // the single file read in place by the workers
};

// Each file reached: "FILE:" under --verbose, as iconv(1) names them, then
// the reason when it was left out.
void tell_files(Streams &s) {
    for (; s.told < s.input.spans.size(); ++s.told) {
        if (s.verbose_files != nullptr && s.told < s.verbose_files->size())
            std::fprintf(stderr, "%s:\n", (*s.verbose_files)[s.told].c_str());
        const std::string &fault = s.input.spans[s.told].fault;
        if (!fault.empty()) {
            print_error(fault);
            s.left_out = true;
        }
    }
}

// Without -j: every CPU for input large enough to gain, one worker for a
// small regular file. A pipe gets every CPU too: the host library starts
// threads only once more than a piece of input has arrived.
unsigned workers(const Options &o) {
    constexpr uint64_t kParallelFrom = 1 << 20;
    if (o.jobs >= 0) return static_cast<unsigned>(o.jobs);
    const uint64_t size = total_input_size(o.files);
    return size != 0 && size < kParallelFrom ? 1 : 0;
}

int run_conversion(const Options &o) {
    std::string error;
    // The one-shot string mode converts all or nothing: a bad name fails it
    // before any output. Streaming leaves such a file out and goes on.
    if (o.string_mode && !check_inputs(o.files, error)) {
        print_error(error);
        return kExitTrouble;
    }

    icv_module module;
    if (!load_module(module, module_for(o), module_search_dirs(o.module_dir), error)) {
        print_error(error);
        return kExitTrouble;
    }
    OutputFile output;
    if (!open_output(output, o.output, o.files, error)) {
        print_error(error);
        icv_host_unload(&module);
        return kExitTrouble;
    }

    InPlaceInput in_place;
    Streams streams{make_input_chain(o.files), make_progress(o.progress, total_input_size(o.files)), &output,
                    o.verbose ? &o.files : nullptr};
    streams.in_place = &in_place;
    const icv_read_fn read = [](void *context, unsigned char *buffer, size_t size) -> ssize_t {
        Streams &s = *static_cast<Streams *>(context);
        const ssize_t n = read_input(s.input, buffer, size);
        tell_files(s);
        return n;
    };
    const icv_write_fn write = [](void *context, const unsigned char *data, size_t size) {
        return write_output(*static_cast<Streams *>(context)->output, data, size) ? 0 : -1;
    };
    icv_convert_options options;
    icv_convert_default_options(&options);
    options.input = convert_input(o.input);
    options.flags = o.flags;
    // From Unicode the module's bytes go out as it writes them.
    options.output = o.to == OutputForm::utf8 && !from_unicode(o.input) ? ICV_CONVERT_UTF8 : ICV_CONVERT_UTF16LE;
    options.string_mode = o.string_mode;
    // What icvconv reads is all there is: a character cut by its end is cut for good.
    options.input_ends = 1;
    options.jobs = workers(o);
    // Several workers write what has arrived when a read returns short:
    // a read then returns short only where the input pauses.
    streams.input.gather = options.jobs != 1;
    // Several workers read a regular file in place, each its own piece.
    if (options.jobs != 1 && !o.string_mode && !o.verbose && open_in_place(streams.input, in_place)) {
        options.read_at = [](void *context, uint64_t offset, unsigned char *buffer, size_t size) -> ssize_t {
            Streams &s = *static_cast<Streams *>(context);
            return read_in_place(*s.in_place, s.input, offset, buffer, size);
        };
        options.input_size = in_place.size;
    }
    if (streams.progress.enabled)
        options.progress = [](void *context, uint64_t done) {
            Progress &p = static_cast<Streams *>(context)->progress;
            progress_advance(p, done - p.done);
        };

    icv_convert_report report;
    icv_convert_stream(&module, &options, read, write, &streams, &report);
    // What the output took, which a write cut short (ulimit -f, a full
    // disk) leaves the same under every number of workers.
    report.bytes_written = output.written;
    InputChain &input = streams.input;
    if (!in_place.error.empty()) input.error = in_place.error;
    settle_in_place(in_place, report.input_read);
    close_input(input);
    // A file left out fails the run: with no byte written, an existing
    // output file is left as it was.
    const bool succeeded = report.outcome == ICV_CONVERTED && !streams.left_out;
    if (!close_output(output, succeeded) && report.outcome == ICV_CONVERTED) report.outcome = ICV_WRITE_ERROR;
    progress_clear(streams.progress);

    // -s keeps quiet about the input's own faults; the exit status tells.
    if (!(o.silent && report.outcome == ICV_CONVERSION_ERROR)) print_failure(report, input, input.error, output.error);
    if (!o.silent) print_nul_note(report, input);
    if (o.stats) print_stats(report, o, input);
    if (o.irreversible_note) print_irreversible_note(report, o.flags, o.input == InputForm::eucjp);
    icv_host_unload(&module);
    // A file left out fails the run as a conversion error does (iconv(1)'s
    // status 1); trouble of the run itself outranks it.
    const int status = exit_status(report);
    return status == kExitOk && streams.left_out ? kExitConversionError : status;
}

// What went to standard output must have arrived.
int with_stdout_checked(int status) {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        print_error("(standard output): write error");
        return kExitTrouble;
    }
    return status;
}

}  // namespace

int main(int argc, char **argv) {
    const ParsedCommandLine parsed = parse_command_line(argc, argv);
    if (!parsed.error.empty()) {
        print_usage_error(parsed.error);
        return kExitTrouble;
    }
    const Options &o = parsed.options;
    switch (o.action) {
    case Action::help: std::fputs(kHelpText, stdout); return with_stdout_checked(kExitOk);
    case Action::usage: std::fputs(kUsageText, stdout); return with_stdout_checked(kExitOk);
    case Action::version: return with_stdout_checked(show_version(o));
    case Action::list:
        std::fputs(supported_names().c_str(), stdout);
        // Listing nothing loadable is the failure to find a module.
        return with_stdout_checked(list_modules(module_search_dirs(o.module_dir)) > 0 ? kExitOk : kExitTrouble);
    case Action::convert: return run_conversion(o);
    }
    return kExitTrouble;
}
