// Enter on the buttons of a window, the focus after a message box, and the message boxes of the
// Qt installation: their title and their buttons in Spanish.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/ui/keyboard.h"
#include "platform/ui/messages.h"
#include "platform/ui/program.h"
#include "platform/ui/testing/window_test.h"
#include "platform/ui/window_base.h"

namespace velmor::ui {
namespace {

// A window of the base with a toolbar button, two push buttons, a field and a check box,
// counting the presses of each button.
class ButtonsWindow : public BaseWindow {
  public:
    explicit ButtonsWindow(const WindowLook& look)
        : BaseWindow(look, nullptr, QStringLiteral("Botones"), QStringLiteral("Velmor en Ruta")) {
        auto* tools = new QToolBar(this);
        guardar = new QToolButton(tools);
        guardar->setText(QStringLiteral("Guardar"));
        tools->addWidget(guardar);
        body()->addWidget(tools);
        field = new QLineEdit(this);
        body()->addWidget(field);
        // The first push button is the dialog's default one; the other is not.
        sincronizar = new QPushButton(QStringLiteral("Sincronizar todo"), this);
        otro = new QPushButton(QStringLiteral("Sólo documentos"), this);
        otro->setAutoDefault(false);
        marca = new QCheckBox(QStringLiteral("Marca"), this);
        body()->addWidget(sincronizar);
        body()->addWidget(otro);
        body()->addWidget(marca);
        for (QAbstractButton* b :
             {static_cast<QAbstractButton*>(guardar), static_cast<QAbstractButton*>(sincronizar),
              static_cast<QAbstractButton*>(otro), static_cast<QAbstractButton*>(marca)})
            connect(b, &QAbstractButton::clicked, this, [this, b] { ++presses[b]; });
    }
    QToolButton* guardar;
    QLineEdit* field;
    QPushButton* sincronizar;
    QPushButton* otro;
    QCheckBox* marca;
    std::map<QAbstractButton*, int> presses;
};

class Keyboard : public ::testing::Test {
  protected:
    void SetUp() override {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void enter_on(QWidget* widget, Qt::Key key = Qt::Key_Return) {
        widget->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), widget);
        QTest::keyClick(widget, key);
    }
    // Shows a real box (no recorder) and closes it with Enter on its default button.
    void show_box_and_enter(const std::function<void()>& show) {
        testing::on_next_modal([](QWidget& box) { QTest::keyClick(&box, Qt::Key_Return); });
        show();
        // The window manager's part: the window is active again.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    WindowLook look;
    ButtonsWindow window{look};
};

TEST_F(Keyboard, EnterPressesTheFocusedButtonOnly) {
    enter_on(window.guardar);
    enter_on(window.sincronizar, Qt::Key_Enter);
    enter_on(window.otro);
    EXPECT_EQ(window.presses[window.guardar], 1);
    EXPECT_EQ(window.presses[window.sincronizar], 1);
    EXPECT_EQ(window.presses[window.otro], 1);
    // On the window itself Enter presses nothing, not even the default button; on the check
    // box it does not tick it.
    enter_on(&window);
    EXPECT_EQ(window.presses[window.sincronizar], 1);
    EXPECT_EQ(window.presses[window.otro], 1);
    enter_on(window.marca);
    EXPECT_EQ(window.presses[window.marca], 0);
    EXPECT_FALSE(window.marca->isChecked());
    EXPECT_TRUE(window.isVisible());
}

TEST_F(Keyboard, FocusAfterAMessageBoxNeverOnAButtonThatStartsWork) {
    window.sincronizar->setFocus();
    show_box_and_enter([] { information("Sincronización terminada."); });
    EXPECT_NE(QApplication::focusWidget(), window.sincronizar);
    EXPECT_FALSE(is_action_button(QApplication::focusWidget()));
    // One more Enter starts nothing.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(window.presses[window.sincronizar], 0);

    // A field gets its focus back, after a question too.
    window.field->setFocus();
    show_box_and_enter([] { question("¿Continuar?"); });
    EXPECT_EQ(QApplication::focusWidget(), window.field);
}

TEST(MessageBoxes, TitleIsTheProgramsAndButtonsAreSpanish) {
    start_desktop_program(QStringLiteral("VelmorPrueba"), QStringLiteral("Velmor Ruta"));
    const bool spanish = install_spanish_translations();
    std::vector<QString> titles;
    std::vector<QStringList> buttons;
    const auto read_and_close = [&](QWidget& w) {
        auto& box = dynamic_cast<QMessageBox&>(w);
        titles.push_back(box.windowTitle());
        QStringList texts;
        for (QAbstractButton* b : box.buttons())
            texts.push_back(b->text().remove(QLatin1Char('&')));
        texts.sort();
        buttons.push_back(texts);
        box.buttons().front()->click();
    };
    testing::on_next_modal(read_and_close);
    information("Hecho.");
    testing::on_next_modal(read_and_close);
    question("¿Seguro?");
    ASSERT_EQ(titles.size(), 2u);
    EXPECT_EQ(titles[0], QStringLiteral("Velmor Ruta"));
    EXPECT_EQ(titles[1], QStringLiteral("Velmor Ruta"));
    if (!spanish)
        GTEST_SKIP() << "Qt's Spanish catalogue (qt6-translations-l10n) is not installed";
    EXPECT_EQ(buttons[0], QStringList{QStringLiteral("Aceptar")});
    EXPECT_EQ(buttons[1], (QStringList{QStringLiteral("No"), QStringLiteral("Sí")}));
}

}  // namespace
}  // namespace velmor::ui
