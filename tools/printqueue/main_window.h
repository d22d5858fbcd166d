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

class TfmPrincipal : public QMainWindow {
    Q_OBJECT

  public:
    // program_dir: where the report centre finds "Reportes".
    explicit TfmPrincipal(std::filesystem::path program_dir, QueueOptions options = {},
                          QWidget* parent = nullptr);
    ~TfmPrincipal() override;

    PrintQueue& queue() { return queue_; }
    QPlainTextEdit& memo() const { return *memo_; }
    QLabel& status_panel() const { return *status_; }
    QTimer& reconnect_timer() const { return *timer1_; }
    QTimer& queue_timer() const { return *timer2_; }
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
    QPlainTextEdit* memo_;
    QLabel* status_;
    QTimer* timer1_;
    QTimer* timer2_;
    QAction* exit_;
    QAction* start_;
    QAction* stop_;
    QAction* printer_;
    QAction* reports_;
    PrintQueue queue_;
    bool shown_ = false;
};

}  // namespace velmor::printqueue
