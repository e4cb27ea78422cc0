// icvconv: converts EUC-JP text or eucJP process code to UTF-16LE through
// the wchar_t-eucJP_TO_UTF-16LE module, loaded the way a host loads it.
#include <cstdio>
#include <string>

#include "conversion.h"
#include "help_text.h"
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

// --verbose: "NAME:" on standard error as each named file is opened, the
// way iconv(1) names them.
void announce_files(const InputChain &input, const std::vector<std::string> &files, size_t &announced) {
    for (; announced < input.spans.size() && announced < files.size(); ++announced)
        std::fprintf(stderr, "%s:\n", files[announced].c_str());
}

int run_conversion(const Options &o) {
    std::string error;
    if (!check_inputs(o.files, error)) {
        print_error(error);
        return kExitTrouble;
    }

    icv_module module;
    if (!load_module(module, module_search_dirs(o.module_dir), error)) {
        print_error(error);
        return kExitTrouble;
    }
    ConversionRequest request;
    request.module = &module;
    if (const char *missing = find_module_helpers(module, request.helpers)) {
        print_error(std::string(module.path) + ": the module does not export " + missing);
        icv_host_unload(&module);
        return kExitTrouble;
    }

    OutputFile output;
    if (!open_output(output, o.output, o.files, error)) {
        print_error(error);
        icv_host_unload(&module);
        return kExitTrouble;
    }

    InputChain input = make_input_chain(o.files);
    Progress progress = make_progress(o.progress, total_input_size(o.files));
    request.input = o.input;
    request.flags = o.flags;
    request.string_mode = o.string_mode;
    size_t announced = 0;
    request.read = [&](unsigned char *buffer, size_t size) {
        const ssize_t n = read_input(input, buffer, size);
        if (n > 0) progress_advance(progress, static_cast<uint64_t>(n));
        if (o.verbose) announce_files(input, o.files, announced);
        return n;
    };
    request.write = [&](const unsigned char *data, size_t size) { return write_output(output, data, size); };

    ConversionReport report = convert_stream(request);
    close_input(input);
    if (!close_output(output, report.outcome == Outcome::converted) && report.outcome == Outcome::converted)
        report.outcome = Outcome::write_error;
    progress_clear(progress);

    // -s keeps quiet about the input's own faults; the exit status tells.
    if (!(o.silent && report.outcome == Outcome::conversion_error))
        print_failure(report, input, input.error, output.error);
    if (!o.silent) print_nul_note(report, input);
    if (o.stats) print_stats(report);
    icv_host_unload(&module);
    return exit_status(report);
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
    case Action::version: return with_stdout_checked(show_version(o));
    case Action::list:
        std::fputs(supported_names().c_str(), stdout);
        // Listing nothing loadable is the failure to find a module.
        return with_stdout_checked(list_modules(module_search_dirs(o.module_dir)) > 0 ? kExitOk : kExitTrouble);
    case Action::convert: return run_conversion(o);
    }
    return kExitTrouble;
}
