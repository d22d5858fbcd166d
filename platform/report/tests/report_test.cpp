// Takes the report layer from end to end: values are formatted, templates parsed and listed,
// documents built from datasets or queries, and the results written as PDF or XLSX or sent to a
// print queue. Output is checked by reading it back with other tools, such as pdftotext, unzip and
// the ZXing reader, rather than by looking at internals. The query test creates its own database,
// and the printing tests are skipped without a CUPS daemon. The macro has to be defined before the
// ZXing header is included, since it decides the string type that text() returns.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <fstream>
#include <string>

#include "platform/db/db.h"
#include "platform/report/catalog.h"
#include "platform/report/print_job.h"
#include "platform/report/printers.h"
#include "platform/report/render.h"
#include "platform/report/template.h"
#include "platform/report/tests/report_support.h"
#include "platform/report/value.h"
#include "platform/report/xlsx.h"
#include "testing/temp_database.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace velmor;
using namespace velmor::report;
using text::Decimal;
using velmor::testkit::TempDir;

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read right after the call.
void write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

TEST(ReportValues, FormatsInTheSystemsForms) {
    struct Case {
        Value value;
        const char* format;
        const char* expected;
    };
    // A "#" decimal disappears when it is zero, the point with it: 3.50000 gives 3.5 and 3.00000
    // gives 3. An empty format keeps the decimal's own scale, so 16.000000 stays whole. In the
    // date format mm is the month after dd and the minutes after hh, here 03 and 05. Text ignores
    // a number format, and a null value prints as nothing.
    const Case cases[] = {
        {Decimal::parse_or_throw("1234567.005"), "#,##0.00", "1,234,567.01"},  // half away
        {Decimal::parse_or_throw("-0.005"), "#,##0.00", "-0.01"},
        {Decimal::parse_or_throw("12.5"), "0.00", "12.50"},
        {Decimal::parse_or_throw("3.50000"), "#,##0.##", "3.5"},
        {Decimal::parse_or_throw("3.00000"), "#,##0.##", "3"},
        {std::int64_t{1500}, "#,##0", "1,500"},
        {0.1 + 0.2, "0.00", "0.30"},
        {Decimal::parse_or_throw("16.000000"), "", "16.000000"},
        {text::Date{2026, 3, 7}, "", "07/03/2026"},
        {text::DateTime{{2026, 3, 7}, {9, 5, 0, 0}}, "dd/mm/yyyy hh:mm:ss", "07/03/2026 09:05:00"},
        {std::string("ABC"), "#,##0.00", "ABC"},
        {Value{}, "#,##0.00", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_value(c.value, c.format), c.expected) << c.format;
    }
    // A date format on a number is an error, whereas the text value above passes through a number
    // format unchanged.
    EXPECT_THROW(static_cast<void>(format_value(std::int64_t{1}, "yyyy")), std::invalid_argument);
}

TEST(ReportTemplates, RejectsWhatItCannotRun) {
    // Each template breaks one rule: a reference without a dot, an unclosed bracket, an unknown
    // band type, a data band without a dataset, three queries that are not a single SELECT,
    // margins of 6 + 6 on a width of 10, a wrong root and an unclosed element. A new entry should
    // be valid in all other respects, or it may be refused for another reason than the one meant.
    const char* bad[] = {
        "<report><band type=\"title\"><text>[Sin punto]</text></band></report>",
        "<report><band type=\"title\"><text>[A.B</text></band></report>",
        "<report><band type=\"lateral\"/></report>",
        "<report><band type=\"master\"/></report>",
        "<report><query name=\"X\">DELETE FROM KXRUTA_PEDIDOS</query></report>",
        "<report><query name=\"X\">EXECUTE PROCEDURE KXRUTA_GEN_DOCTO_ID</query></report>",
        "<report><query name=\"X\">SELECT 1 FROM RDB$DATABASE; DELETE FROM T</query></report>",
        "<report><page width=\"10\" margin=\"6\"/></report>",
        "<informe/>",
        "<report>",
    };
    for (const char* xml : bad) {
        EXPECT_THROW(static_cast<void>(parse_template(xml)), ReportError) << xml;
    }
    // Both kinds of comment, blanks and lower case stand before the first word here, and WITH has
    // to be accepted as SELECT is.
    EXPECT_TRUE(
        is_select("  -- lines\n /* a */ with x as (select 1 a from rdb$database) select a from x"));
    EXPECT_FALSE(is_select("UPDATE T SET A = 1"));
}

TEST(ReportCatalog, ListsTemplatesOnly) {
    TempDir dir{"report"};
    EXPECT_TRUE(list_templates(dir.path() / "Reportes").empty());  // no folder
    const fs::path reports = reports_dir(dir.path());
    // A folder whose name has the right extension must not be listed; nor must the file "vrep"
    // below, which has no dot.
    fs::create_directories(reports / "carpeta.vrep");
    for (const char* name : {"b.VREP", "a.vrep", "notas.txt", "viejo.fr3", "C.Vrep", "vrep"}) {
        write(reports / name, "<report/>");
    }
    // The order ignores letter case; by byte values C.Vrep would come first.
    EXPECT_EQ(list_templates(reports), (std::vector<std::string>{"a.vrep", "b.VREP", "C.Vrep"}));
    // An existing file is found whatever the case of its name and extension. A name without a file
    // still gives a path, with the standard extension added.
    EXPECT_EQ(template_file(reports, "B"), reports / "b.VREP");
    EXPECT_EQ(template_file(reports, "nuevo"), reports / "nuevo.vrep");
}

// A paged report from caller datasets: title, page header and footer on every page, a wrapped
// long text, totals; read back from the PDF.
TEST(ReportRendering, PagesDatasetsAndWrappedTexts) {
    // The data comes from the caller, so the template has no query and the report needs no
    // database. Only the name column wraps, which lets its row grow beyond the band's 5 mm.
    const Template t = parse_template(R"(<report description="Prueba">
      <page width="100" height="80" margin="5"/>
      <band type="title" height="6"><text x="0" y="0" width="90" height="5" bold="true">Listado [$TITULO]</text></band>
      <band type="header" height="5"><text x="0" y="0" width="90" height="5">Encabezado</text></band>
      <band type="master" dataset="Filas" height="5">
        <text x="0" y="0" width="40" height="5" wrap="true">[Filas.NOMBRE]</text>
        <text x="60" y="0" width="30" height="5" align="right">[Filas.IMPORTE|#,##0.00]</text>
      </band>
      <band type="summary" height="5"><text x="0" y="0" width="90" height="5" align="right">Total [Tot.IMPORTE|#,##0.00]</text></band>
      <band type="footer" height="5"><text x="0" y="0" width="90" height="5">Pagina [$PAGINA]</text></band>
    </report>)");
    DataSet rows;
    rows.columns = {"NOMBRE", "IMPORTE"};
    rows.add_row({std::string("Una descripcion bastante larga que no cabe en un renglon del ancho"),
                  Decimal::parse_or_throw("1234.5")});
    // With the long one these are 21 rows of at least 5 mm, 105 mm in all, while a page has 80 - 2
    // * 5 = 70 mm between its margins. A second page is therefore certain.
    for (int i = 0; i < 20; ++i) {
        rows.add_row({std::string("Fila ") + std::to_string(i), Decimal::parse_or_throw("1")});
    }
    DataSet total;
    total.columns = {"IMPORTE"};
    // The total is given as data and not summed by the template: 1234.50 + 20 * 1 = 1254.50.
    total.add_row({Decimal::parse_or_throw("1254.50")});
    ReportInput input;
    // The key is in upper case because parse_expression stores variable names that way.
    input.variables["TITULO"] = std::string("de prueba");
    input.datasets = {{"Filas", rows}, {"Tot", total}};

    const Document doc = build_report(t, input);
    ASSERT_GE(doc.page_count(), 2);
    TempDir dir{"report"};
    write_pdf(doc, dir.path() / "r.pdf");
    // pdfinfo counts the pages of the written file, so this compares the PDF itself with the
    // document in memory.
    EXPECT_EQ(velmor::report::testing::pdf_pages(dir.path() / "r.pdf"), doc.page_count());
    // A PDF that cannot be written is a failure, and leaves nothing behind.
    EXPECT_THROW(write_pdf(doc, dir.path() / "no" / "r.pdf"), ReportError);
    EXPECT_FALSE(fs::exists(dir.path() / "no"));
    const std::string text = velmor::report::testing::pdf_text(dir.path() / "r.pdf");
    EXPECT_NE(text.find("Listado de prueba"), std::string::npos) << text;
    EXPECT_NE(text.find("1,234.50"), std::string::npos);
    EXPECT_NE(text.find("Total 1,254.50"), std::string::npos);
    EXPECT_NE(text.find("Pagina 2"), std::string::npos);
    // The long name wraps: its end is on a line of its own, before the next row.
    EXPECT_EQ(text.find("Una descripcion bastante larga que no cabe en un renglon del ancho"),
              std::string::npos);
    // page_text counts pages from 0 and reads the document directly. The second page must repeat
    // the header but not the title.
    const auto first = doc.page_text(0);
    EXPECT_LT(first.find("Listado"), first.find("Encabezado"));  // the title above the header
    EXPECT_NE(doc.page_text(1).find("Encabezado"), std::string::npos);
    EXPECT_EQ(doc.page_text(1).find("Listado"), std::string::npos);
}

TEST(ReportRendering, RollGrowsWithItsContentAndBarcodesDraw) {
    const Template t = parse_template(R"(<report>
      <page width="80" height="0" margin="3"/>
      <band type="master" dataset="L" height="4"><text x="0" y="0" width="74" height="4">[L.A]</text></band>
      <band type="summary" height="12"><barcode x="0" y="0" width="60" height="10" value="P000000042"/></band>
    </report>)");
    DataSet l;
    l.columns = {"A"};
    for (int i = 0; i < 30; ++i) {
        l.add_row({std::int64_t{i}});
    }
    ReportInput input;
    input.datasets = {{"L", l}};
    const Document doc = build_report(t, input);
    EXPECT_EQ(doc.page_count(), 1);
    // A height of 0 lets the page end with its content: 3 mm top margin, 30 rows of 4 mm, 12 mm
    // summary and 3 mm bottom margin make 138 mm, on one page however many rows there are.
    EXPECT_NEAR(doc.page_height_mm(), 3 + 30 * 4 + 12 + 3, 0.01);
    // The code reads back.
    const QImage image = page_image(doc, 0, 300).convertToFormat(QImage::Format_Grayscale8);
    // Lum means one byte of brightness per pixel, hence the conversion to Grayscale8. The row
    // length in bytes is passed as well, since QImage pads its rows to a multiple of four. The
    // view only refers to the pixels, so image must live as long as it is used.
    const ZXing::ImageView view(image.constBits(), image.width(), image.height(),
                                ZXing::ImageFormat::Lum, static_cast<int>(image.bytesPerLine()));
    const ZXing::Result read = ZXing::ReadBarcode(view);
    ASSERT_TRUE(read.isValid());
    // The template names no barcode format, so this also checks that the parser falls back to
    // Code128.
    EXPECT_EQ(read.format(), ZXing::BarcodeFormat::Code128);
    EXPECT_EQ(read.text(), "P000000042");
}

// A query that reaches a writing selectable procedure fails and leaves nothing written.
TEST(ReportQueries, RunReadOnly) {
    velmor::testkit::TempDatabase temp({.tag = "report"});
    db::Attachment& database = temp.attachment();
    database.execute_immediate("CREATE TABLE T (A INTEGER)");
    // Selecting from P inserts a row into T before returning one. The text of the query is a plain
    // SELECT that is_select accepts, so only the read-only transaction can stop the write.
    database.execute_immediate(
        "CREATE PROCEDURE P RETURNS (A INTEGER) AS BEGIN INSERT INTO T VALUES (1); A = 1; "
        "SUSPEND; END");
    database.execute_immediate("CREATE TABLE V (B VARCHAR(10))");
    database.execute_immediate("INSERT INTO V VALUES ('visible')");
    const Template writing = parse_template(R"(<report><query name="Q">SELECT A FROM P</query>
      <band type="master" dataset="Q" height="5"><text x="0" y="0" width="50" height="5">[Q.A]</text></band></report>)");
    ReportInput input;
    input.database = &database;
    EXPECT_THROW(static_cast<void>(build_report(writing, input)), ReportError);
    {
        // A new transaction counts the rows after the failed report; the block ends it, and the
        // statement before it, ahead of the next report.
        db::Transaction tr(database);
        db::Statement count(tr, "SELECT COUNT(*) FROM T");
        count.open();
        ASSERT_TRUE(count.fetch());
        EXPECT_EQ(count.get_int64(0u), 0);
    }
    const Template reading =
        parse_template(R"(<report><query name="Q">SELECT B FROM V WHERE B = :B</query>
      <band type="master" dataset="Q" height="5"><text x="0" y="0" width="50" height="5">[Q.B]</text></band></report>)");
    // The variable fills the parameter :B of the query, so the one row comes back. page_text ends
    // the printed line with a newline.
    input.variables["B"] = std::string("visible");
    EXPECT_EQ(build_report(reading, input).page_text(0), "visible\n");
    ReportInput no_database;
    // The same template that has just worked fails when it has a query to run and the input has no
    // database.
    EXPECT_THROW(static_cast<void>(build_report(reading, no_database)), ReportError);
}

TEST(ReportExport, SpreadsheetReadsBack) {
    DataSet rows;
    rows.columns = {"NOMBRE_CLIENTE", "FECHA_COBRO", "IMPORTE_PAGO", "COBRO_ID"};
    // One value of each kind, because they are stored differently: text goes to the shared
    // strings, while the date, the decimal and the integer are numbers in the sheet.
    rows.add_row({std::string("Abarrotes Núñez"), text::Date{2026, 12, 19},
                  Decimal::parse_or_throw("1234.50"), std::int64_t{77}});
    TempDir dir{"report"};
    const fs::path file = dir.path() / "liquidacion.xlsx";
    write_xlsx(rows, file);
    // An XLSX file is a zip of XML members, so each one can be read by its path inside it.
    const std::string strings = velmor::report::testing::zip_member(file, "xl/sharedStrings.xml");
    const std::string sheet = velmor::report::testing::zip_member(file, "xl/worksheets/sheet1.xml");
    const std::string styles = velmor::report::testing::zip_member(file, "xl/styles.xml");
    EXPECT_NE(strings.find("NOMBRE_CLIENTE"), std::string::npos) << strings;  // names, no title
    EXPECT_NE(strings.find("Abarrotes Núñez"), std::string::npos);
    // The cell holds the bare number, without the trailing zero of 1234.50; two decimals and the
    // thousands separator come from the style checked below.
    EXPECT_NE(sheet.find("<v>1234.5</v>"), std::string::npos) << sheet;
    // The serial for 1 January 2026 is 46023, and 19 December is 352 days later: 46375.
    EXPECT_NE(sheet.find("<v>46375</v>"), std::string::npos);  // 19/12/2026 as a serial date
    EXPECT_NE(sheet.find("<v>77</v>"), std::string::npos);
    EXPECT_NE(styles.find("dd/mm/yyyy"), std::string::npos);
    EXPECT_NE(styles.find("#,##0.00"), std::string::npos);
    EXPECT_EQ(sheet.find("r=\"A3\""), std::string::npos);  // one header row and one record

    // A folder that does not exist: a failure, and nothing left behind.
    EXPECT_THROW(write_xlsx(rows, dir.path() / "no" / "x.xlsx"), ReportError);
    // An existing file that cannot be replaced stays as it was.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    // Root can write in spite of the permissions, so the failure is expected only where the folder
    // really refuses writing.
    if (::access(dir.path().c_str(), W_OK) != 0) {
        EXPECT_THROW(write_xlsx(DataSet{}, file), ReportError);
        EXPECT_NE(
            velmor::report::testing::zip_member(file, "xl/sharedStrings.xml").find("Abarrotes"),
            std::string::npos);
    }
    // Files cannot be removed from a folder without write permission, so it is given back before
    // the test ends.
    fs::permissions(dir.path(), fs::perms::owner_all);
}

TEST(ReportPrinting, PrintsOnTheNamedQueue) {
    const auto queue = velmor::report::testing::cups_queue();
    if (!queue) {
        GTEST_SKIP() << "no CUPS daemon (CUPS_SERVER, VELMOR_CUPS_PRINTER; scripts/cupsserver)";
    }
    const Template t = parse_template(R"(<report><page width="80" height="0" margin="3"/>
      <band type="title" height="6"><text x="0" y="0" width="74" height="5">Ticket [$N|#,##0.00]</text></band></report>)");
    ReportInput input;
    input.variables["N"] = Decimal::parse_or_throw("98765.4");
    const Document doc = build_report(t, input);
    // The title holds the process id and a counter, so the wait below finds this job's file and
    // not that of another test run.
    const std::string job = velmor::report::testing::unique_token("Prueba");
    print_document(doc, queue->printer, job);
    const auto printed = velmor::report::testing::wait_for_printed(*queue, job);
    ASSERT_TRUE(printed) << "no PDF for " << job << " in " << queue->out;
    EXPECT_NE(velmor::report::testing::pdf_text(*printed).find("Ticket 98,765.40"),
              std::string::npos);
    // The queue's output folder is outside the test's own temporary folders, so the file is
    // removed by hand.
    fs::remove(*printed);
    // An unknown printer name is an error; the job must not go to some other printer instead.
    EXPECT_THROW(print_document(doc, "NoInstalada", job), ReportError);
}

// A job title of the caller's own names the printed job; without one the template's name does.
TEST(ReportPrinting, PrintTemplateTitlesTheJob) {
    const auto queue = velmor::report::testing::cups_queue();
    if (!queue) {
        GTEST_SKIP() << "no CUPS daemon (CUPS_SERVER, VELMOR_CUPS_PRINTER; scripts/cupsserver)";
    }
    TempDir dir("printjob");
    // The printer is chosen through the stored office value, so the test uses a registry file of
    // its own and puts the test queue there.
    setenv("VELMOR_REGISTRY", dir.file("registry.ini").c_str(), 1);
    store_printer(kOfficePrinterKey, queue->printer);
    const std::string name = velmor::report::testing::unique_token("Plantilla");
    // The file is named after the unique token because, in the second round, the template's name
    // becomes the job title that is searched for.
    velmor::testkit::write_file(dir / (name + ".vrep"), R"(<report><page width="80" height="0"/>
      <band type="title" height="6"><text x="0" y="0" width="70" height="5">Orden [$ID]</text></band></report>)");
    // The first round gives a title of its own, the second an empty one, which makes the
    // template's name the title.
    for (const std::string& job : {name + " 41", std::string()}) {
        PrintRequest request{kOfficePrinterKey, name, dir.path(), {}, job};
        request.input.variables["ID"] = std::int64_t{41};
        const PrintResult result = print_template(request);
        ASSERT_TRUE(result.printed()) << result.detail;
        // The space in the given title appears as an underscore in the file the queue writes, so a
        // title ending in " 41" is looked for with "_41".
        const std::string title = job.empty() ? name : name + "_41";
        const auto printed = velmor::report::testing::wait_for_printed(*queue, title);
        ASSERT_TRUE(printed) << "no PDF for " << title << " in " << queue->out;
        EXPECT_NE(velmor::report::testing::pdf_text(*printed).find("Orden 41"), std::string::npos);
        // Needed before the next round: files are matched by the start of their name, and the bare
        // template name is also the start of the first round's "_41" file, which would be taken
        // for the second job.
        fs::remove(*printed);
    }
    unsetenv("VELMOR_REGISTRY");
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Qt needs an application object before fonts can be used, so it is created before any test
    // lays out a page.
    QGuiApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
