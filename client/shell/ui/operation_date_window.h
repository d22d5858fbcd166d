#pragma once
// "Fecha de operación": the agent chooses the date by which the lists of the day and the
// synchronisation select their rows.
#include "client/shell/ui/client_window.h"
#include "platform/text/dates.h"

class QCalendarWidget;
class QToolButton;

namespace velmor::client {

// The operation date a chosen calendar day gives: that day at midnight.
text::DateTime operation_date_of(const text::Date& chosen);

// Object name TfmFechaOperacion.
class OperationDateWindow : public ClientWindow {
    Q_OBJECT
  public:
    OperationDateWindow(ClientContext& context, QWidget* parent = nullptr);

    QCalendarWidget* calendar;  // wwDBMonthCalendar1
    QToolButton* Inicio;

  protected:
    void on_show() override;

  private:
    void accept_date();
};

}  // namespace velmor::client
