/*
 * Drives the window base through a small list window on a temporary database. The tests show,
 * close and reopen it and check what happens to its transaction, its dataset, its header and its
 * close guard. Messages are recorded, so an error box cannot stop a test and can be checked for.
 * The last test stands apart: it needs no database and checks the toolbar helper that other window
 * tests rely on.
 */
#include "platform/ui/window_base.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QImage>
#include <QLabel>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/ui/grid_model.h"
#include "platform/ui/messages.h"
#include "platform/ui/testing/window_test.h"
#include "testing/temp_database.h"

namespace velmor::ui {
namespace {

// A window that lists a table in its own transaction and can add a row to it.
class ListWindow : public BaseWindow {
  public:
    ListWindow(const WindowLook& look, db::Attachment& database)
        : BaseWindow(look, &database, QStringLiteral("Lista"), QStringLiteral("Velmor en Ruta")),
          model(parse_grid_columns({"NOMBRE\t30\tNombre"})) {
        auto* grid = new QTableView(this);
        bind_grid(*grid, model);
        body()->addWidget(grid);
        // The base keeps only a pointer to the model, which is a member here and so lives as long
        // as the window is used.
        track(model);
    }
    // The row is left uncommitted in the window's transaction, so it is lost when closing rolls
    // that back.
    void add_row() { transaction().execute("INSERT INTO T VALUES ('Nueva')"); }
    int shows = 0;
    QueryModel model;

  protected:
    // The base calls this after restarting the transaction, so the statement has an active one to
    // run in.
    void on_show() override {
        ++shows;
        db::Statement st(transaction(), "SELECT NOMBRE FROM T");
        model.open(st);
    }
};

class WindowBase : public ::testing::Test {
  protected:
    void SetUp() override {
        database.execute_immediate("CREATE TABLE T (NOMBRE VARCHAR(40))");
        database.execute_immediate("INSERT INTO T VALUES ('Primera')");
    }
    std::filesystem::path path(const char* name) { return temp.dir() / name; }
    // Counts in a transaction of its own, so it sees the committed rows and not the pending work
    // of a window.
    int rows_in_table() {
        db::Transaction tr(database);
        db::Statement st(tr, "SELECT COUNT(*) FROM T");
        st.open();
        st.fetch();
        // COUNT(*) gives one row and is never NULL, so the value can be read without a check.
        return static_cast<int>(*st.get_int32(0));
    }

    testkit::TempDatabase temp;
    db::Attachment& database = temp.attachment();
    MessageRecorder messages;
};

TEST_F(WindowBase, OwnTransactionRestartedWhenShownAndRolledBackWhenClosed) {
    // The window keeps a reference to the look, so the look is declared first and outlives it.
    WindowLook look{false, "", path("Logo.jpg")};
    ListWindow window(look, database);
    window.show();
    EXPECT_TRUE(window.isMaximized());
    EXPECT_EQ(window.shows, 1);
    EXPECT_EQ(window.model.rowCount(), 1);
    window.add_row();
    // reject() ends in done(), which clears the tracked datasets and rolls back before it hides
    // the window.
    window.reject();
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.transaction().is_active());
    EXPECT_TRUE(window.model.is_empty());  // datasets closed
    EXPECT_EQ(rows_in_table(), 1);         // the window's work rolled back

    // Shown again (modally, as the programs open it): a fresh transaction.
    testing::on_next_modal([](QWidget& w) { static_cast<QDialog&>(w).accept(); });
    EXPECT_EQ(window.exec(), QDialog::Accepted);
    EXPECT_EQ(window.shows, 2);
    EXPECT_TRUE(messages.shown().empty());
}

TEST_F(WindowBase, LogoOrBuiltInPictureAndTitle) {
    QImage logo(120, 60, QImage::Format_RGB32);
    logo.fill(QColor(200, 30, 30));
    ASSERT_TRUE(logo.save(QString::fromStdString(path("Logo.jpg").string()), "JPG"));
    // This file exists but cannot be decoded, so it fails in the picture's load and not in the
    // test for a missing file.
    testkit::write_file(path("Roto.jpg"), "not a picture");

    struct Case {
        WindowLook look;
        bool loaded;
        const char* title;
    };
    // The second case expects a loaded logo although it is not shown: the window loads the file
    // when it is built, and the look only decides which picture is visible.
    const Case cases[] = {
        {{true, "Dulces del Norte", path("Logo.jpg")}, true, "Dulces del Norte"},
        {{false, "", path("Logo.jpg")}, true, "Velmor en Ruta"},
        {{true, "", path("Roto.jpg")}, false, "Velmor en Ruta"},
        {{true, "", path("NoExiste.jpg")}, false, "Velmor en Ruta"},
    };
    for (const Case& c : cases) {
        ListWindow window(c.look, database);
        window.show();
        WindowHeader* header = window.header();
        EXPECT_EQ(header->logo_loaded(), c.loaded) << c.look.logo_file;
        // isVisible() is also false for a child of a hidden window, so these checks have to come
        // after show().
        EXPECT_EQ(header->logo_label()->isVisible(), c.look.show_logo);
        EXPECT_EQ(header->builtin_label()->isVisible(), !c.look.show_logo);
        EXPECT_EQ(header->title_label()->text(), QString::fromUtf8(c.title));
        if (c.loaded && c.look.show_logo)
            testing::grab_to_png(window, "ui_window_logo");
        if (!c.look.show_logo)
            testing::grab_to_png(window, "ui_window_builtin");
        window.reject();
    }
}

TEST_F(WindowBase, GuardedWindowClosesOnlyWhenAllowed) {
    WindowLook look{false, "", path("Logo.jpg")};
    ListWindow window(look, database);
    window.set_close_guard(true);
    window.show();
    // close() arrives through closeEvent() and reject() through done(). Both are tried because
    // each has its own check of the guard.
    window.close();
    EXPECT_TRUE(window.isVisible());
    window.reject();
    EXPECT_TRUE(window.isVisible());
    // A refused close returns before the clean-up, so the window's work is still pending and
    // usable.
    EXPECT_TRUE(window.transaction().is_active());
    window.allow_close();
    window.reject();
    EXPECT_FALSE(window.isVisible());
    // Shown again, the guard holds again.
    window.show();
    window.close();
    EXPECT_TRUE(window.isVisible());
    window.allow_close();
    window.close();
    EXPECT_FALSE(window.isVisible());
}

// The toolbar check of the window tests sees the buttons a narrow window pushes behind the
// toolbar's overflow, and none when it is wide enough.
TEST(ToolbarCheck, NamesTheButtonsBehindTheOverflow) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new QToolBar(&window);
    layout->addWidget(bar);
    for (const char* name : {"Uno", "Dos", "Tres", "Cuatro", "Cinco", "Seis"}) {
        auto* button = new QToolButton(bar);
        button->setObjectName(QString::fromUtf8(name));
        button->setText(QStringLiteral("Un botón bastante ancho"));
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar->addWidget(button);
    }
    QAction* hidden = bar->addAction(QStringLiteral("Oculta"));
    hidden->setVisible(false);  // not shown at all: no overflow
    window.resize(300, 100);
    // The grab shows the window and lays it out. The check after it needs that, since it reads the
    // final places of the buttons.
    testing::grab_to_png(window, "ui_toolbar_narrow");
    const std::vector<std::string> behind = testing::hidden_toolbar_actions(window);
    ASSERT_FALSE(behind.empty());
    // Buttons go behind the overflow from the end of the bar, so the last one is always among
    // them. The invisible action was added after it and is not named.
    EXPECT_EQ(behind.back(), "Seis");
    EXPECT_EQ(std::count(behind.begin(), behind.end(), "Uno"), 0);
    window.resize(2000, 100);
    // The new width takes effect on the buttons only after another layout, which this grab brings
    // about.
    testing::grab_to_png(window, "ui_toolbar_wide");
    EXPECT_EQ(testing::hidden_toolbar_actions(window), std::vector<std::string>{});
}

}  // namespace
}  // namespace velmor::ui
