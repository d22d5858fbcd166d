/*
 * Shows the report notices as modal Qt boxes over whichever window is active, titled with the
 * application's name. One object without state serves all callers.
 */
#include <QApplication>
#include <QMessageBox>

#include "platform/report/notices.h"

namespace velmor::report {

namespace {

class MessageBoxes final : public Notices {
  public:
    void information(const std::string& text) override {
        QMessageBox::information(QApplication::activeWindow(), QApplication::applicationName(),
                                 QString::fromStdString(text));
    }
    // Closing the box without a choice counts as No.
    bool question(const std::string& text) override {
        return QMessageBox::question(QApplication::activeWindow(), QApplication::applicationName(),
                                     QString::fromStdString(text),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    }
};

}  // namespace

Notices& message_boxes() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    static MessageBoxes boxes;
    return boxes;
}

}  // namespace velmor::report
