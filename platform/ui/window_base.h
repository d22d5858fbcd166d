#pragma once
// What every window of a program shares: the header with the built-in picture or the
// customer's logo and the title, and the window base whose own transaction is restarted when
// it is shown and rolled back, with its datasets closed, when it closes.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QDialog>
#include <QWidget>

#include "platform/db/db.h"

class QLabel;
class QVBoxLayout;

namespace velmor::ui {

class QueryModel;

// The program-wide look of the windows, set at start-up from the settings.
struct WindowLook {
    bool show_logo = false;           // the customer's logo instead of the built-in picture
    std::string title;                // empty: each window keeps its design title
    std::filesystem::path logo_file;  // "Logo.jpg" of the program's folder
};

// The look of a program whose logo is "Logo.jpg" in its folder (platform/files).
WindowLook window_look(bool show_logo, std::string title);

// The built-in picture of the programs.
QPixmap builtin_picture();

// Built-in picture (Image1), customer's logo (imgEmpresa) and title label (lblTitulo).
class WindowHeader : public QWidget {
    Q_OBJECT
  public:
    explicit WindowHeader(QString design_title, QWidget* parent = nullptr);

    // Loads the logo; a missing or unreadable file leaves it empty.
    void load_logo(const std::filesystem::path& file);
    // Exactly one picture visible; the title when the look has one.
    void apply(const WindowLook& look);

    QLabel* title_label() const { return title_; }
    QLabel* builtin_label() const { return builtin_; }
    QLabel* logo_label() const { return logo_; }
    bool logo_loaded() const { return logo_loaded_; }

  private:
    QString design_title_;
    QLabel* builtin_;
    QLabel* logo_;
    QLabel* title_;
    bool logo_loaded_ = false;
};

// The window base of the programs' windows (shown modally, maximised). Enter presses its
// focused button.
class BaseWindow : public QDialog {
    Q_OBJECT
  public:
    // database may be null for a window that reads nothing.
    BaseWindow(const WindowLook& look, db::Attachment* database, QString caption,
               QString design_title, QWidget* parent = nullptr);
    ~BaseWindow() override;

    // The window's own transaction; std::logic_error without a database.
    db::Transaction& transaction();
    bool has_transaction() const { return transaction_.has_value(); }

    // A window that may not be closed at will refuses to close until allow_close().
    void set_close_guard(bool guarded);
    void allow_close() { may_close_ = true; }
    bool close_guarded() const { return guarded_ && !may_close_; }

    WindowHeader* header() const { return header_; }

  protected:
    // Where the window puts its content, below the header.
    QVBoxLayout* body() const { return body_; }
    // The datasets closed when the window closes.
    void track(QueryModel& model);
    // After the transaction has been restarted when the window is shown.
    virtual void on_show() {}
    // Before the transaction is rolled back when the window closes.
    virtual void on_close() {}

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  public:
    void done(int result) override;

  private:
    void restart_transaction();
    void close_transaction();

    const WindowLook& look_;
    std::optional<db::Transaction> transaction_;
    WindowHeader* header_;
    QVBoxLayout* body_;
    std::vector<QueryModel*> datasets_;
    bool guarded_ = false;
    bool may_close_ = true;
};

}  // namespace velmor::ui
