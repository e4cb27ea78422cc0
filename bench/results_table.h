// The merged report: the goals as measured ratios, the table of every row,
// the corpora, and what each build ran with. Markdown, which reads as well
// on a terminal.
#pragma once

#include <string>

#include "machine_info.h"
#include "result_rows.h"

// note: one free line for the header (how the runs were pinned, etc.).
std::string render_report(const Results &results, const MachineInfo &machine, const std::string &note);
