/*
 * Writes a dataset as a workbook with one sheet: the column names in the first row, then one row
 * per record. Each cell is written according to the Value alternative it holds, so numbers and
 * dates stay usable as such in the spreadsheet. The library completes the file when the workbook
 * is closed, and only after that does the file take its final name. Failing to create, close or
 * rename it ends in a ReportError.
 */
#include "platform/report/xlsx.h"

#include <xlsxwriter.h>

#include <unistd.h>
#include <map>
#include <memory>
#include <string>
#include <system_error>

#include "platform/report/template.h"

namespace velmor::report {

namespace {

// For leaving by an exception while cells are being written: closing also frees the workbook with
// its sheets and formats. The normal path releases the pointer first, so this does not run there.
struct WorkbookCloser {
    void operator()(lxw_workbook* w) const { workbook_close(w); }
};

// The library takes seconds as a floating point number, so milliseconds go in as a fraction: 7 s
// and 250 ms become 7.25.
lxw_datetime datetime_of(const text::Date& d, const text::Time& t) {
    return lxw_datetime{d.year, d.month,  d.day,
                        t.hour, t.minute, t.second + t.millisecond / 1000.0};
}

}  // namespace

void write_xlsx(const DataSet& data, const std::filesystem::path& file) {
    // Written beside the target and renamed over it, so a failure leaves the old file.
    const std::filesystem::path temporary =
        file.parent_path() / (".~" + file.filename().string() + "." + std::to_string(::getpid()));
    // The process id in the name keeps two processes exporting to the same target apart, and
    // sharing the target's folder lets the final step be a plain rename.
    lxw_workbook* raw = workbook_new(temporary.c_str());
    if (raw == nullptr) {
        throw ReportError("No se pudo crear el archivo " + file.string());
    }
    std::unique_ptr<lxw_workbook, WorkbookCloser> book(raw);
    lxw_worksheet* sheet = workbook_add_worksheet(raw, nullptr);
    lxw_format* date_format = workbook_add_format(raw);
    format_set_num_format(date_format, "dd/mm/yyyy");
    lxw_format* time_format = workbook_add_format(raw);
    format_set_num_format(time_format, "hh:mm:ss");
    lxw_format* stamp_format = workbook_add_format(raw);
    format_set_num_format(stamp_format, "dd/mm/yyyy hh:mm:ss");
    std::map<int, lxw_format*> number_formats;
    // Makes one format per scale and shares it between cells; a new map entry starts as null,
    // which marks it as not made yet. Scale 2 gives "#,##0.00", scale 0 gives "0" without
    // grouping. The library copies the pattern, so the temporary string may end with the call.
    const auto number_format = [&](int scale) {
        auto& f = number_formats[scale];
        if (f == nullptr) {
            f = workbook_add_format(raw);
            format_set_num_format(
                f, scale > 0
                       ? ("#,##0." + std::string(static_cast<std::size_t>(scale), '0')).c_str()
                       : "0");
        }
        return f;
    };
    for (std::size_t c = 0; c < data.columns.size(); ++c) {
        worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(c), data.columns[c].c_str(),
                               nullptr);
    }
    for (std::size_t r = 0; r < data.rows.size(); ++r) {
        // Row 0 holds the column names, so record 0 goes to row 1.
        const auto row = static_cast<lxw_row_t>(r + 1);
        for (std::size_t c = 0; c < data.rows[r].size(); ++c) {
            const auto col = static_cast<lxw_col_t>(c);
            const Value& v = data.rows[r][c];
            // Null matches no branch of this chain, so nothing is written and the cell stays
            // empty.
            if (const auto* s = std::get_if<std::string>(&v)) {
                worksheet_write_string(sheet, row, col, s->c_str(), nullptr);
            } else if (const auto* i = std::get_if<std::int64_t>(&v)) {
                worksheet_write_number(sheet, row, col, static_cast<double>(*i), nullptr);
            } else if (const auto* d = std::get_if<text::Decimal>(&v)) {
                worksheet_write_number(sheet, row, col, d->to_double(), number_format(d->scale()));
            } else if (const auto* f = std::get_if<double>(&v)) {
                worksheet_write_number(sheet, row, col, *f, nullptr);
            } else if (const auto* date = std::get_if<text::Date>(&v)) {
                lxw_datetime dt = datetime_of(*date, {});
                worksheet_write_datetime(sheet, row, col, &dt, date_format);
            } else if (const auto* time = std::get_if<text::Time>(&v)) {
                // The date only fills the structure and is zeroed next. With year, month and day
                // at 0 the library stores a bare time, a fraction of a day: 06:00 becomes 0.25.
                lxw_datetime dt = datetime_of(text::Date{1899, 12, 31}, *time);
                dt.year = 0;
                dt.month = 0;
                dt.day = 0;
                worksheet_write_datetime(sheet, row, col, &dt, time_format);
            } else if (const auto* stamp = std::get_if<text::DateTime>(&v)) {
                lxw_datetime dt = datetime_of(stamp->date, stamp->time);
                worksheet_write_datetime(sheet, row, col, &dt, stamp_format);
            }
        }
    }
    // Ownership is given up because closing frees the workbook; otherwise the deleter would close
    // it a second time. Closing by hand also gives the error code, which the deleter drops.
    const lxw_error error = workbook_close(book.release());
    std::error_code ec;
    if (error != LXW_NO_ERROR) {
        // The form with an error code does not throw, so a failed removal cannot take the place of
        // the ReportError below.
        std::filesystem::remove(temporary, ec);
        throw ReportError("No se pudo escribir el archivo " + file.string() + ": " +
                          lxw_strerror(error));
    }
    // Replaces an existing target, and happens only after a close without error.
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        // Overwrites ec, which the message below does not use.
        std::filesystem::remove(temporary, ec);
        throw ReportError("No se pudo escribir el archivo " + file.string());
    }
}

}  // namespace velmor::report
