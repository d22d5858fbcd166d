/*
 * Lets the user pick the operation date on a month calendar and writes it back to the values
 * shared through the context. Each showing selects the stored day in on_show, so a day picked and
 * then abandoned does not linger. Both the button and the calendar's activated signal lead to
 * accept_date, the one place here that stores a date; closing the window any other way leaves the
 * old one.
 */
#include "client/shell/ui/operation_date_window.h"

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
    return text::DateTime{chosen, {}};
}

OperationDateWindow::OperationDateWindow(ClientContext& context, QWidget* parent)
    : ClientWindow(context, QStringLiteral("Fecha de operación"), parent),
      calendar(new QCalendarWidget(this)),
      Inicio(new QToolButton(this)) {
    setObjectName(QStringLiteral("TfmFechaOperacion"));
    header()->title_label()->setObjectName(QStringLiteral("Label4"));
    auto* tools = new QToolBar(this);
    Inicio->setObjectName(QStringLiteral("Inicio"));
    Inicio->setText(QStringLiteral("Inicio"));
    Inicio->setIcon(style()->standardIcon(QStyle::SP_DialogApplyButton));
    Inicio->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    tools->addWidget(Inicio);
    calendar->setObjectName(QStringLiteral("wwDBMonthCalendar1"));
    // Month and day names in Spanish; the date itself never passes through the locale.
    calendar->setLocale(QLocale(QLocale::Spanish, QLocale::Mexico));
    calendar->setFirstDayOfWeek(Qt::Sunday);
    calendar->setGridVisible(true);
    calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    calendar->setMinimumSize(420, 300);
    // Index 0 puts the tool bar above whatever the base window already has in its body.
    body()->insertWidget(0, tools);
    body()->addWidget(calendar, 1);
    connect(Inicio, &QToolButton::clicked, this, &OperationDateWindow::accept_date);
    // Enter (or a double click) on a day chooses it as "Inicio" does.
    connect(calendar, &QCalendarWidget::activated, this, &OperationDateWindow::accept_date);
}

void OperationDateWindow::on_show() {
    calendar->setSelectedDate(ui::to_qdate(values().FechaOperacion.date));
}

void OperationDateWindow::accept_date() {
    // The time of day is dropped even when the day is unchanged: 2026-12-19 10:30 becomes
    // 2026-12-19 00:00.
    values().FechaOperacion = operation_date_of(ui::from_qdate(calendar->selectedDate()));
    accept();
}

}  // namespace velmor::client
