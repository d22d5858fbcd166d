#include "client/ui/operation_date_window.h"

#include <QCalendarWidget>
#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmor::client {

text::DateTime operation_date_of(const text::Date& chosen) {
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
    wwDBMonthCalendar1->setFirstDayOfWeek(Qt::Sunday);
    wwDBMonthCalendar1->setGridVisible(true);
    wwDBMonthCalendar1->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    wwDBMonthCalendar1->setMinimumSize(420, 300);
    body()->insertWidget(0, tools);
    body()->addWidget(wwDBMonthCalendar1, 1);
    connect(Inicio, &QToolButton::clicked, this, &TfmFechaOperacion::accept_date);
}

void TfmFechaOperacion::on_show() {
    const text::Date& date = values().FechaOperacion.date;
    wwDBMonthCalendar1->setSelectedDate(QDate(date.year, date.month, date.day));
}

void TfmFechaOperacion::accept_date() {
    const QDate chosen = wwDBMonthCalendar1->selectedDate();
    values().FechaOperacion = operation_date_of({chosen.year(), chosen.month(), chosen.day()});
    accept();
}

}  // namespace velmor::client
