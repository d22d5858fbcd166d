#pragma once
// The main window: the menu, the agent, the operation date, the device serial, identifier and
// printer, and the closing question. The start-up's first part (settings, connection, single
// copy) has run before it is made; its first showing runs the rest.
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <QMainWindow>

#include "client/shell/context.h"
#include "client/shell/ui/menu_windows.h"

class QAction;
class QComboBox;
class QGridLayout;
class QMenu;
class QLabel;
class QLineEdit;
class QToolButton;

namespace velmor::ui {
class WindowHeader;
}

namespace velmor::client {

class AuthorizationWindow;

inline constexpr std::string_view kExitQuestion = "¿Está seguro que desea salir de la aplicación?";

// The main window (object name TfmPrincipal).
class MainWindow : public QMainWindow {
    Q_OBJECT
  public:
    MainWindow(ClientContext& context, std::span<const MenuWindowRow> windows,
               QWidget* parent = nullptr);
    ~MainWindow() override;

    // The menu of the agent: the agent key shown, the deposit buttons offered when deposits are.
    void ActualizaMenuAgente(const std::string& agent_key, bool deposits);
    // The closing question; true when the program may end.
    bool Cerrar_la_aplicacion();

    // The window opened by a menu button; nullptr when the program has none.
    MenuWindow* menu_window(std::string_view button) const;
    // Presses a menu entry (buttons and the report centre item).
    void press(std::string_view button);
    // The exit code once the start-up has ended the program; -1 while it runs.
    int ended_code() const { return ended_code_; }

    QLabel* lblAgente;
    QLabel* lblFechaOperacion;
    // Why "Clientes" is not offered with another operation date.
    QLabel* lblAvisoClientes;
    QLineEdit* dbeNoSerie;
    QLineEdit* dbIdentificador;
    QComboBox* cbImpresora;
    QToolButton* change_device_button;  // fcImageBtn4
    QToolButton* save_device_button;    // fcImageBtn5
    QToolButton* exit_button;           // ToolButton3, "Salir"
    ui::WindowHeader* header;

  signals:
    // The start-up failed after its notices were shown; the program ends with the code.
    void program_ended(int code);

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void first_show();
    void end_program(int code);
    void fill_printers();
    void show_identifier(const std::string& identifier);
    void show_operation_date();
    void open_entry(std::string_view button);
    void after_operation_date();
    void change_device();
    void save_device();
    // The agent's menu as the settings have it.
    void show_settings_menu();

    ClientContext& context_;
    std::map<std::string_view, std::unique_ptr<MenuWindow>> windows_;
    std::map<std::string_view, QToolButton*> buttons_;
    QGridLayout* menu_ = nullptr;
    QMenu* reports_menu_ = nullptr;
    QAction* report_centre_ = nullptr;
    std::unique_ptr<AuthorizationWindow> authorization_;
    std::vector<std::string> installed_printers_;
    bool shown_once_ = false;
    bool operation_date_is_today_ = true;
    bool ending_ = false;
    int ended_code_ = -1;
};

}  // namespace velmor::client
