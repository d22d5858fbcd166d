#pragma once
// The base of the client's windows: the shared window base on the program's attachment and look.
#include <QAction>
#include <QLineEdit>
#include <QString>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <string>

#include "client/shell/context.h"
#include "platform/ui/window_base.h"

namespace velmor::client {

// Title label text of the client windows when NomEmpresa is empty.
inline constexpr const char* kDesignTitle = "Velmor en Ruta";

// A button with its caption beside the icon and as its tooltip; its object name is the name
// given.
inline QToolButton* text_button(QWidget* parent, const char* name, const QString& caption,
                                QStyle::StandardPixmap icon) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromUtf8(name));
    button->setText(caption);
    button->setToolTip(caption);
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

// Such a button at the end of a toolbar.
inline QToolButton* tool_button(QToolBar* bar, const char* name, const QString& caption,
                                QStyle::StandardPixmap icon) {
    QToolButton* button = text_button(bar, name, caption, icon);
    bar->addWidget(button);
    return button;
}

// The toolbar's action of one of its buttons (the toolbar shows its actions, not its
// widgets); nullptr for a button outside a toolbar.
inline QAction* toolbar_action(const QToolButton* button) {
    if (auto* bar = qobject_cast<QToolBar*>(button->parentWidget())) {
        for (QAction* action : bar->actions()) {
            if (bar->widgetForAction(action) == button)
                return action;
        }
    }
    return nullptr;
}

// Shows or hides a button of a toolbar.
inline void set_shown(QToolButton* button, bool shown) {
    if (QAction* action = toolbar_action(button))
        action->setVisible(shown);
    else
        button->setVisible(shown);
}

// Whether a button of a toolbar is shown (whether or not the toolbar has room for it now).
inline bool is_shown(const QToolButton* button) {
    const QAction* action = toolbar_action(button);
    return action ? action->isVisible() : !button->isHidden();
}

// A text field of at most max_length characters; its object name is the name given.
inline QLineEdit* line_field(QWidget* parent, const char* name, int max_length) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setMaxLength(max_length);
    return edit;
}

inline std::string text_of(const QLineEdit* edit) {
    return edit->text().toStdString();
}

class ClientWindow : public ui::BaseWindow {
  public:
    ClientWindow(ClientContext& context, const QString& caption, QWidget* parent = nullptr)
        : ui::BaseWindow(context.look, &context.database, caption, QString::fromUtf8(kDesignTitle),
                         parent),
          context_(context) {}

  protected:
    ClientContext& context() const { return context_; }
    ProgramValues& values() const { return context_.values; }

  private:
    ClientContext& context_;
};

}  // namespace velmor::client
