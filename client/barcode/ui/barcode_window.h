#pragma once
// "Lector de código de barras": the camera's preview; "Aceptar" captures one frame into
// "Code.jpg" of the program's folder, decodes it and hands the code back.
#include <optional>
#include <string>

#include <QDialog>

#include "client/barcode/frame_file.h"
#include "client/barcode/frame_source.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmor::barcode {

inline constexpr const char* kCamaraIncorrecta = "La cámara de vídeo es incorrecta.";
inline constexpr const char* kCodigoNoComprendido =
    "No fue posible comprender código..\r¿Desea salir?";

class BarcodeWindow : public QDialog {
    Q_OBJECT
  public:
    explicit BarcodeWindow(FrameSource& source, QWidget* parent = nullptr);
    ~BarcodeWindow() override;

    // Shows the window modally; the code it handed back, nullopt when it was closed without
    // handing one back (close box, or "Sí" to the question after a failed reading).
    std::optional<std::string> LeeCodigo();

    // The code handed back by the last showing.
    const std::optional<std::string>& handed_back() const { return handed_back_; }
    // The read code of this showing.
    const std::string& read_code() const { return read_code_; }

    // Object names as designed: Label1, cboVideoDevices, VideoGrabber, BitBtn2, BitBtn3, Edit1.
    QLabel* camera_label;
    QComboBox* cboVideoDevices;
    QWidget* VideoGrabber;
    QPushButton* start_button;   // "Iniciar"
    QPushButton* accept_button;  // "Aceptar"
    QLineEdit* code_edit;        // the code read

  protected:
    void showEvent(QShowEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  public:
    void done(int result) override;

  private:
    void fill_devices();
    void iniciar();
    void aceptar();
    void hand_back(const std::string& code);

    FrameSource& source_;
    std::string read_code_;
    std::optional<std::string> handed_back_;
};

}  // namespace velmor::barcode
