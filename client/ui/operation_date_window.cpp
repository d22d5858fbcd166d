/*
 * Dialog in which the user picks the operation date on a month calendar. on_show selects the date
 * held in values(), and accept_date writes the chosen one back and closes; both the button and
 * activating a day lead to it. Dismissing the dialog leaves the value alone, since nothing else in
 * this class writes it.
 */
#include "client/ui/operation_date_window.h"

#include <QCalendarWidget>
#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/ui/dates.h"

namespace velmor::client {

text::DateTime operation_date_of(const text::Date& chosen) {
    // Whatever stood beside the date before is not carried over; the second member starts from its
    // default.
    return text::DateTime{chosen, {}};
}

TfmFechaOperacion::TfmFechaOperacion(ClientContext& context, QWidget* parent)
    : ClientWindow(context, QStringLiteral("Fecha de operación"), parent),
      wwDBMonthCalendar1(new QCalendarWidget(this)),
      Inicio(new QToolButton(this)) {
    setObjectName(QStringLiteral("TfmFechaOperacion"));
    header()->title_label()->setObjectName(QStringLiteral("Label4"));
    auto* tools = new QToolBar(this);
    Inicio->setObjectName(QStringLiteral("Inicio"));
    Inicio->setText(QStringLiteral("Inicio"));
    Inicio->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    Inicio->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tools->addWidget(Inicio);
    wwDBMonthCalendar1->setObjectName(QStringLiteral("wwDBMonthCalendar1"));
    // Month and day names in Spanish; the date itself never passes through the locale.
    wwDBMonthCalendar1->setLocale(QLocale(QLocale::Spanish, QLocale::Mexico));
    // Comes after setLocale, since a change of locale can reset the first weekday to the locale's
    // own.
    wwDBMonthCalendar1->setFirstDayOfWeek(Qt::Sunday);
    wwDBMonthCalendar1->setGridVisible(true);
    wwDBMonthCalendar1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    wwDBMonthCalendar1->setMinimumSize(420, 300);
    body()->insertWidget(0, tools);
    // The stretch of 1 lets the calendar grow with the window.
    body()->addWidget(wwDBMonthCalendar1, 1);
    connect(Inicio, &QToolButton::clicked, this, &TfmFechaOperacion::accept_date);
    // Enter (or a double click) on a day chooses it as "Inicio" does.
    connect(wwDBMonthCalendar1, &QCalendarWidget::activated, this, &TfmFechaOperacion::accept_date);
}

void TfmFechaOperacion::on_show() {
    wwDBMonthCalendar1->setSelectedDate(ui::to_qdate(values().FechaOperacion.date));
}

void TfmFechaOperacion::accept_date() {
    // Written before accept, so the new date is in place when the dialog finishes.
    values().FechaOperacion = operation_date_of(ui::from_qdate(wwDBMonthCalendar1->selectedDate()));
    accept();
}

}  // namespace velmor::client
