// The UTF-8 encoders' rows: each variant this CPU runs over the module's
// UTF-16 output of the corpus.
#pragma once

#include <vector>

#include "wuk-iconv/icv_host.h"
#include "bench/measure.h"

// Each UTF-8 encoder over the module's output of the corpus, in calls of
// 1024 units into one block, as the gconv adapter and the one-worker run
// call it; its units are the UTF-16 units.
void add_utf8_encoder_rows(const icv_module &m, CorpusScratch &scratch, std::vector<BenchRow> &rows);
