// icvconv: converts EUC-JP text or eucJP process code to UTF-16LE through
// the wchar_t-eucJP_TO_UTF-16LE module, loaded the way a host loads it.
#include <cstdio>
#include <string>

#include "help_text.h"
#include "icv_convert.h"
#include "input_chain.h"
#include "messages.h"
#include "module_lookup.h"
#include "options.h"
#include "output_file.h"
#include "progress.h"

using namespace icvconv;

namespace {

int show_version(const Options &o) {
    std::printf("icvconv (wuk_iconv) %s\n", WUK_ICONV_VERSION);
    std::printf("host interface version %d\n", ICV_HOST_VERSION);
    icv_module module;
    std::string error;
    if (load_module(module, module_search_dirs(o.module_dir), error)) {
        std::printf("module: %s (interface version %d)\n", module.path, static_cast<int>(module.version));
        icv_host_unload(&module);
    } else {
        std::printf("module: not found: %s\n", error.c_str());
    }
    return kExitOk;
}

// What the read and write callbacks of the host library work on.
struct Streams {
    InputChain input;
    Progress progress;
    OutputFile *output;
    const std::vector<std::string> *verbose_files;  // null without --verbose
    size_t told = 0;                                // the files reached that were reported
    bool left_out = false;                          // a file was left out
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

int run_conversion(const Options &o) {
    std::string error;
    // The one-shot string mode converts all or nothing: a bad name fails it
    // before any output. Streaming leaves such a file out and goes on.
    if (o.string_mode && !check_inputs(o.files, error)) {
        print_error(error);
        return kExitTrouble;
    }

    icv_module module;
    if (!load_module(module, module_search_dirs(o.module_dir), error)) {
        print_error(error);
        return kExitTrouble;
    }
    OutputFile output;
    if (!open_output(output, o.output, o.files, error)) {
        print_error(error);
        icv_host_unload(&module);
        return kExitTrouble;
    }

    Streams streams{make_input_chain(o.files), make_progress(o.progress, total_input_size(o.files)), &output,
                    o.verbose ? &o.files : nullptr};
    const icv_read_fn read = [](void *context, unsigned char *buffer, size_t size) -> ssize_t {
        Streams &s = *static_cast<Streams *>(context);
        const ssize_t n = read_input(s.input, buffer, size);
        if (n > 0) progress_advance(s.progress, static_cast<uint64_t>(n));
        tell_files(s);
        return n;
    };
    const icv_write_fn write = [](void *context, const unsigned char *data, size_t size) {
        return write_output(*static_cast<Streams *>(context)->output, data, size) ? 0 : -1;
    };
    icv_convert_options options;
    icv_convert_default_options(&options);
    options.input = o.input == InputForm::wchar ? ICV_CONVERT_WCHAR : ICV_CONVERT_EUCJP;
    options.flags = o.flags;
    options.string_mode = o.string_mode;

    icv_convert_report report;
    icv_convert_stream(&module, &options, read, write, &streams, &report);
    InputChain &input = streams.input;
    close_input(input);
    if (!close_output(output, report.outcome == ICV_CONVERTED) && report.outcome == ICV_CONVERTED)
        report.outcome = ICV_WRITE_ERROR;
    progress_clear(streams.progress);

    // -s keeps quiet about the input's own faults; the exit status tells.
    if (!(o.silent && report.outcome == ICV_CONVERSION_ERROR)) print_failure(report, input, input.error, output.error);
    if (!o.silent) print_nul_note(report, input);
    if (o.stats) print_stats(report, o.flags, o.input == InputForm::eucjp);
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
