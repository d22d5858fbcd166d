#pragma once
// Dates between the text layer and Qt's date widgets.
#include <QDate>
#include <QDateEdit>

#include "platform/text/dates.h"

namespace velmor::ui {

inline QDate to_qdate(const text::Date& d) {
    return QDate(d.year, d.month, d.day);
}

inline text::Date from_qdate(const QDate& d) {
    return text::Date{d.year(), d.month(), d.day()};
}

// A date field shown "dd/MM/yyyy" with its calendar drop-down, named for the tests.
inline QDateEdit* date_edit(QWidget* parent, const char* name) {
    auto* edit = new QDateEdit(parent);
    edit->setObjectName(QString::fromUtf8(name));
    edit->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    edit->setCalendarPopup(true);
    return edit;
}

}  // namespace velmor::ui
