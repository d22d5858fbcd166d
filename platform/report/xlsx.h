#pragma once
// Spreadsheet export of a dataset (.xlsx through libxlsxwriter).
#include <filesystem>

#include "platform/report/value.h"

namespace velmor::report {

// Writes the dataset as the one sheet of a workbook: the column names in the first row, then
// one row per record. Numbers are numbers ("#,##0.00"-style with the column's decimals), dates
// dates ("dd/mm/yyyy"), times "hh:mm:ss", texts texts. Throws ReportError when the file cannot be
// written; an existing file is then left as it was.
void write_xlsx(const DataSet& data, const std::filesystem::path& file);

}  // namespace velmor::report
