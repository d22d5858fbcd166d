#pragma once
// The print queue's window: heading, log, status bar, menu and the two timers, bound to the
// queue's rules.
#include <QMainWindow>
#include <filesystem>

#include "tools/printqueue/print_queue.h"

class QAction;
class QLabel;
class QPlainTextEdit;
class QTimer;

namespace velmor::printqueue {

class QueueWindow : public QMainWindow {
    Q_OBJECT

  public:
    // program_dir: where the report centre finds "Reportes".
    explicit QueueWindow(std::filesystem::path program_dir, QueueOptions options = {},
                         QWidget* parent = nullptr);
    ~QueueWindow() override;

    PrintQueue& queue() { return queue_; }
    QPlainTextEdit& log_view() const { return *log_view_; }
    QLabel& status_panel() const { return *status_; }
    QTimer& reconnect_timer() const { return *reconnect_timer_; }
    QTimer& queue_timer() const { return *queue_timer_; }
    QAction& exit_action() const { return *exit_; }
    QAction& start_action() const { return *start_; }
    QAction& stop_action() const { return *stop_; }
    QAction& printer_action() const { return *printer_; }
    QAction& reports_action() const { return *reports_; }

    void salir();                 // "Salir": asks, closes on Yes
    void configurar_impresora();  // the printer choice, modal
    void centro_de_reportes();    // the report centre, modal

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    QueueView view();

    std::filesystem::path program_dir_;
    // Object names as designed: Memo1, StatusBar1Panel0, Timer1 and Timer2.
    QPlainTextEdit* log_view_;
    QLabel* status_;
    QTimer* reconnect_timer_;
    QTimer* queue_timer_;
    QAction* exit_;
    QAction* start_;
    QAction* stop_;
    QAction* printer_;
    QAction* reports_;
    PrintQueue queue_;
    bool shown_ = false;
};

}  // namespace velmor::printqueue
