// The report centre window and the template editor, offscreen.
#include "platform/report/report_windows.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QGuiApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/db/db.h"
#include "platform/report/catalog.h"
#include "platform/report/preview.h"
#include "platform/report/tests/waiting_query.h"
#include "platform/ui/messages.h"
#include "platform/ui/testing/window_test.h"
#include "testing/temp_database.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace velmor;
using namespace velmor::report;

// Joins the item texts in list order with ";" after each, so a single comparison checks names,
// order and count. Two items A and B give "A;B;", and a list without items gives the empty text.
std::string listed(const QListWidget& list) {
    std::string out;
    for (int i = 0; i < list.count(); ++i) {
        out += list.item(i)->text().toStdString() + ";";
    }
    return out;
}

// Needs exactly one item with this text. A failed assertion returns from this helper only, so the
// test goes on with the selection it had.
void select(QListWidget& list, const QString& name) {
    const auto items = list.findItems(name, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    items.front()->setSelected(true);
}

TEST(ReportCentreWindowTest, ListsDescribesPreviewsAndDeletes) {
    testkit::TempDir program("centre");
    {
        // The inner scope destroys this window before the folder is made, so the window tested
        // below starts from its own first reading of the disk.
        ReportCentreWindow empty(program.path(), nullptr);  // no "Reportes" folder
        EXPECT_EQ(empty.list().count(), 0);
        EXPECT_FALSE(empty.modify_button().isEnabled());
    }
    const fs::path reports = reports_dir(program.path());
    // A folder whose name ends like a template. The expected list further down leaves it out, so
    // the extension alone is not enough.
    fs::create_directories(reports / "otra.vrep");
    testkit::write_file(reports / "Ticket.vrep",
                        R"(<report description="Ticket de prueba para la vista previa">
                        <page width="80" height="0" margin="3"/>
                        <band type="title" height="6"><text x="0" y="0" width="74" height="5">Hola [$FECHA|dd/mm/yyyy]</text></band></report>)");
    // Upper-case extension and an unknown band type in one file: it must be listed all the same,
    // and its error must come up only once it is selected.
    testkit::write_file(reports / "ROTO.VREP", "<report><band type=\"x\"/></report>");
    testkit::write_file(reports / "leeme.txt", "no es plantilla");

    ui::MessageRecorder messages;
    ReportCentreWindow window(program.path(), nullptr);
    window.show();
    EXPECT_EQ(window.windowTitle(), "Reportes");
    // Two of the four entries remain: the folder and the text file are left out.
    EXPECT_EQ(listed(window.list()), "ROTO.VREP;Ticket.vrep;");
    EXPECT_FALSE(window.preview_action().isEnabled());
    EXPECT_FALSE(window.delete_action().isEnabled());
    EXPECT_TRUE(window.refresh_action().isEnabled());

    select(window.list(), "Ticket.vrep");
    EXPECT_EQ(window.description().toPlainText(), "Ticket de prueba para la vista previa");
    EXPECT_TRUE(window.modify_button().isEnabled());
    EXPECT_TRUE(window.preview_action().isEnabled());
    ui::testing::grab_to_png(window, "report_centre");

    // "Vista Previa" opens the built report.
    int pages = 0;
    // Set up before the trigger because the preview is modal: trigger() returns only once the
    // handler has closed the dialog with accept(). If no preview opens, pages stays 0 and the
    // check after the trigger fails.
    ui::testing::on_next_modal([&](QWidget& modal) {
        auto* preview = qobject_cast<PreviewWindow*>(&modal);
        ASSERT_NE(preview, nullptr);
        pages = preview->document().page_count();
        ui::testing::grab_to_png(modal, "report_centre_preview");
        preview->accept();
    });
    window.preview_action().trigger();
    EXPECT_EQ(pages, 1);

    // A template that cannot be read: its error, the list stays.
    select(window.list(), "ROTO.VREP");
    // Nothing is triggered between the selection and this check, so selecting alone reads the
    // template and reports the error.
    EXPECT_NE(messages.last().find("Tipo de banda desconocido"), std::string::npos)
        << messages.last();
    EXPECT_EQ(window.list().count(), 2);

    // Deleting asks first; No keeps the file, Yes removes it and reloads the list.
    select(window.list(), "Ticket.vrep");
    // The reply has to be set before the trigger, since the question is asked and answered inside
    // it.
    messages.answer(false);
    window.delete_action().trigger();
    EXPECT_EQ(messages.last(), kDeleteQuestion);
    EXPECT_TRUE(fs::exists(reports / "Ticket.vrep"));
    // Selects the item again so that the second deletion does not depend on what the refused one
    // did to the selection.
    select(window.list(), "Ticket.vrep");
    messages.answer(true);
    window.delete_action().trigger();
    EXPECT_FALSE(fs::exists(reports / "Ticket.vrep"));
    EXPECT_EQ(listed(window.list()), "ROTO.VREP;");
    // The deleted template was the selected one; after the reload nothing is selected, so there is
    // nothing to modify.
    EXPECT_FALSE(window.modify_button().isEnabled());
}

// The preview's queries run off the GUI thread: the query below loops until a timer of the GUI
// thread, through an attachment of its own, moves a generator; the cursor comes back after a
// built report and after a failed one.
TEST(ReportCentreWindowTest, PreviewQueriesLeaveTheEventLoopRunning) {
    testkit::TempDatabase database({.tag = "centre"});
    // Must come before the release timer starts, because the timer's statement names the generator
    // created here.
    report::testing::create_waiting_query(database);
    testkit::TempDir program("centre");
    const fs::path reports = reports_dir(program.path());
    fs::create_directories(reports);
    // ESPERA returns one row, so the master band prints once and the page holds a single line.
    testkit::write_file(reports / "Lento.vrep",
                        R"(<report><query name="Q">SELECT A FROM ESPERA</query>
      <band type="master" dataset="Q" height="5"><text x="0" y="0" width="50" height="5">Listo [Q.A]</text></band></report>)");
    // The table does not exist, so this query fails in the database and not while the template is
    // being read.
    testkit::write_file(reports / "Falla.vrep",
                        R"(<report><query name="Q">SELECT A FROM NO_EXISTE</query>
      <band type="master" dataset="Q" height="5"><text x="0" y="0" width="50" height="5">[Q.A]</text></band></report>)");

    // Its timer belongs to this thread and ticks only while this thread's event loop runs.
    // Generators are outside transaction control, so the value set through its attachment is seen
    // by the loop of the running query.
    report::testing::WaitingQueryRelease release(database);

    ui::MessageRecorder messages;
    ReportCentreWindow window(program.path(), &database.attachment());
    window.show();
    select(window.list(), "Lento.vrep");
    std::string text;
    bool cursor_back = false;
    ui::testing::on_next_modal([&](QWidget& modal) {
        auto* preview = qobject_cast<PreviewWindow*>(&modal);
        ASSERT_NE(preview, nullptr);
        text = preview->document().page_text(0);
        // Read while the dialog is open: the wait cursor must be gone before the preview appears,
        // not just after it closes.
        cursor_back = QGuiApplication::overrideCursor() == nullptr;
        preview->accept();
    });
    // Started right before the trigger so that the ticks fall while the query is running. At 10 ms
    // each, the third tick comes after about 30 ms and ends the query's loop.
    release.start();
    window.preview_action().trigger();
    release.stop();
    // Three ticks are the least that moves the generator; more may follow while the report is
    // built and the dialog is open.
    EXPECT_GE(release.ticks(), 3);
    // The 1 is the generator's value after the third tick. With the event loop blocked, the query
    // would run out its 20000000 turns and return 0, giving "Listo 0".
    EXPECT_EQ(text, "Listo 1\n");
    EXPECT_TRUE(cursor_back);
    EXPECT_TRUE(messages.texts().empty()) << messages.last();

    select(window.list(), "Falla.vrep");
    window.preview_action().trigger();
    // The missing table's name shows that the database's own error reaches the user.
    EXPECT_NE(messages.last().find("NO_EXISTE"), std::string::npos) << messages.last();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(TemplateEditorWindow, PreviewsLiveAndSaves) {
    testkit::TempDir program("editor");
    // The folder is not created here, so the editor has to make it before its first successful
    // save can write there.
    const fs::path reports = reports_dir(program.path());
    ui::MessageRecorder messages;

    // With no template given, the editor starts from a text of its own, which must already preview
    // as one page without a call to refresh_preview().
    TemplateEditor editor(reports, std::nullopt, nullptr);
    editor.show();
    EXPECT_EQ(editor.preview_pages(), 1) << editor.preview_error();
    ui::testing::grab_to_png(editor, "report_editor");

    // A broken text shows its reason and is not saved.
    editor.text_edit().setPlainText("<report><band type=\"title\"><text>[A</text></band></report>");
    // Builds the preview at once, so the checks do not depend on when the editor would update it
    // by itself. The text fails because "[A" has no closing bracket.
    editor.refresh_preview();
    EXPECT_EQ(editor.preview_pages(), 0);
    EXPECT_NE(editor.preview_error().find("Falta \"]\""), std::string::npos);
    // A valid name is given first, so the refusal can only come from the broken text.
    editor.set_name_for_new("Nuevo");
    EXPECT_FALSE(editor.save());
    EXPECT_FALSE(fs::exists(reports / "Nuevo.vrep"));

    // A name with a path in it is refused.
    editor.text_edit().setPlainText(QString::fromStdString(TemplateDraft::new_template_text()));
    // The text is valid again, so here only the name can be the reason for the refusal.
    editor.set_name_for_new("../fuera");
    EXPECT_FALSE(editor.save());
    EXPECT_NE(messages.last().find("no es válido"), std::string::npos);

    editor.set_name_for_new("Nuevo");
    ASSERT_TRUE(editor.save()) << messages.last();
    // Comparing the whole list shows that the extension was added to the name and that neither
    // refused save left a file behind.
    EXPECT_EQ(list_templates(reports), std::vector<std::string>{"Nuevo.vrep"});
    // Later saves write the same file.
    editor.text_edit().setPlainText(QString::fromStdString(TemplateDraft::new_template_text())
                                        .replace("Nuevo reporte", "Otro texto"));
    // No name is set this time: the editor has to remember the one it saved under. If the
    // replacement above had found nothing to replace, the search for "Otro texto" would fail.
    ASSERT_TRUE(editor.save());
    EXPECT_NE(testkit::read_file(reports / "Nuevo.vrep").find("Otro texto"), std::string::npos);
    EXPECT_EQ(list_templates(reports).size(), 1u);
}

}  // namespace
