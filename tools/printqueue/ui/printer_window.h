#pragma once
// The printer choice of the print queue (window "Configuración"): the installed printers, the
// stored office printer preselected, the chosen one stored back in the key store.
#include <QDialog>
#include <string>
#include <string_view>
#include <vector>

#include "tools/printqueue/printer_setting.h"

class QAction;
class QComboBox;

namespace velmor::printqueue {

inline constexpr std::string_view kInvalidPrinterText = "Seleccione una impresora válida.";

class PrinterWindow : public QDialog {
    Q_OBJECT

  public:
    explicit PrinterWindow(QWidget* parent = nullptr);
    // Over a given list of installed printers (tests).
    PrinterWindow(std::vector<std::string> installed, QWidget* parent);

    QComboBox& printer_list() const { return *printer_list_; }
    QAction& save_action() const { return *save_; }
    QAction& exit_action() const { return *exit_; }

    // "Guardar": stores the choice and closes, or says why not and stays open.
    void guardar();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void fill();

    PrinterSetting setting_;
    QComboBox* printer_list_;  // object name ComboBox1
    QAction* save_;
    QAction* exit_;
};

}  // namespace velmor::printqueue
