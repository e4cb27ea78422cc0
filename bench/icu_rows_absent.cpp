// No ICU of this word size: the ICU rows are left out of this build.
#include "icu_rows.h"

void add_icu_rows(CorpusScratch &, std::vector<BenchRow> &) {}
void add_icu_fault_rows(CorpusScratch &, std::vector<BenchRow> &) {}
void add_icu_open_close_row(int, std::vector<BenchRow> &) {}
std::string icu_version() { return "not built"; }
