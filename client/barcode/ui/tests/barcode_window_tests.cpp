/*
 * Drives the barcode window and its reader, mostly with generated pictures in place of a camera.
 * exec() blocks, so a modal test first registers an action that plays the user and then opens the
 * window; the checks afterwards look at the handed-back code, the recorded messages and the
 * source's counters. An empty optional means closed without a code, while an empty string means a
 * hand-back with nothing read. The program folder is a temporary one, so Code.jpg lands there.
 */
#include "client/barcode/ui/barcode_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "client/barcode/camera_source.h"
#include "client/barcode/testing/generated_frames.h"
#include "client/barcode/ui/window_barcode_reader.h"
#include "platform/files/files.h"
#include "platform/ui/messages.h"
#include "platform/ui/testing/window_test.h"
#include "testing/temp_dir.h"

namespace velmor::barcode {
namespace {

using testing::code_picture;
using testing::GeneratedFrames;
using testing::white_picture;
using ui::testing::on_next_modal;
using ZXing::BarcodeFormat;

// Centres the 360x120 code on a 640x480 white card: (640 - 360) / 2 = 140 and (480 - 120) / 2 =
// 180.
QImage card(const std::string& key) {
    const QImage code = code_picture(BarcodeFormat::Code39, key, 360, 120);
    return white_picture(640, 480, {{code, {140, 180}}});
}

class BarcodeWindowTest : public ::testing::Test {
  protected:
    void SetUp() override { files::set_program_dir(folder.path()); }

    // Runs the window modally; the action plays the agent's part while it is open.
    std::optional<std::string> read(BarcodeWindow& window,
                                    std::function<void(BarcodeWindow&)> action) {
        // Registered before LeeCodigo(), which does not return until the dialog closes; an action
        // that leaves it open would block the test.
        on_next_modal([&window, action](QWidget&) { action(window); });
        return window.LeeCodigo();
    }
    static void click_background(BarcodeWindow& window) {
        // Two pixels from the left and bottom edges falls in the layout's margin; the assertion
        // catches a layout change that puts a control there.
        const QPoint corner(2, window.height() - 2);
        ASSERT_EQ(window.childAt(corner), nullptr);
        QTest::mouseClick(&window, Qt::LeftButton, {}, corner);
    }

    testkit::TempDir folder{"barcode-window"};
    ui::MessageRecorder messages;
    GeneratedFrames camera;
};

TEST_F(BarcodeWindowTest, WithoutACameraNothingStarts) {
    CameraFrameSource cameras;  // there is no camera on this machine
    BarcodeWindow window(cameras);
    window.show();
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Lector de código de barras"));
    EXPECT_EQ(window.camera_label->text(), QStringLiteral("Cámara de vídeo"));
    EXPECT_EQ(window.cboVideoDevices->count(), 0);
    EXPECT_TRUE(window.start_button->isEnabled());
    EXPECT_FALSE(window.accept_button->isEnabled());
    // Tests and grabs find the controls by their designed names.
    EXPECT_EQ(window.objectName(), QStringLiteral("TfrmMainForm"));
    EXPECT_EQ(window.findChild<QLabel*>(QStringLiteral("Label1")), window.camera_label);
    EXPECT_EQ(window.findChild<QPushButton*>(QStringLiteral("BitBtn2")), window.start_button);
    EXPECT_EQ(window.findChild<QPushButton*>(QStringLiteral("BitBtn3")), window.accept_button);
    EXPECT_EQ(window.findChild<QLineEdit*>(QStringLiteral("Edit1")), window.code_edit);
    ui::testing::grab_to_png(window, "client_lector_codigo_sin_camara");
    window.start_button->click();
    // One message exactly: iniciar() returns on the empty list before it reaches start_preview(),
    // so no failure signal can add a second.
    EXPECT_EQ(messages.texts(), std::vector<std::string>{kCamaraIncorrecta});
    EXPECT_FALSE(window.accept_button->isEnabled());
    window.close();
    EXPECT_EQ(window.handed_back(), std::nullopt);
}

TEST_F(BarcodeWindowTest, TheCodeOfTheCapturedFrameIsHandedBack) {
    BarcodeWindow window(camera);
    camera.show_picture(card("C-0025"));
    const std::optional<std::string> code = read(window, [&](BarcodeWindow& w) {
        EXPECT_TRUE(w.start_button->isEnabled());
        EXPECT_FALSE(w.accept_button->isEnabled());
        w.start_button->click();
        EXPECT_TRUE(camera.running());
        EXPECT_TRUE(w.accept_button->isEnabled());
        ui::testing::grab_to_png(w, "client_lector_codigo");
        w.accept_button->click();
    });
    EXPECT_EQ(code, "C-0025");
    // The field keeps its text after closing: it is cleared at the next showing or the next
    // Aceptar.
    EXPECT_EQ(window.code_edit->text(), QStringLiteral("C-0025"));
    EXPECT_FALSE(camera.running());
    // The frame is kept in the program's folder.
    EXPECT_TRUE(std::filesystem::exists(folder / "Code.jpg"));
    EXPECT_EQ(LeeArchivoCodigo(folder / "Code.jpg"), "C-0025");
    EXPECT_TRUE(messages.shown().empty());

    // The next showing starts afresh; the close box hands back nothing.
    const std::optional<std::string> closed = read(window, [&](BarcodeWindow& w) {
        EXPECT_TRUE(w.code_edit->text().isEmpty());
        EXPECT_TRUE(w.read_code().empty());
        EXPECT_FALSE(w.accept_button->isEnabled());
        // Closing with the preview running checks that done() stops the camera when Aceptar has
        // not.
        w.start_button->click();
        w.close();
    });
    EXPECT_EQ(closed, std::nullopt);
    EXPECT_FALSE(camera.running());
}

TEST_F(BarcodeWindowTest, AFrameWithoutACodeAsksWhetherToLeave) {
    BarcodeWindow window(camera);
    camera.show_picture(white_picture(640, 480));
    messages.answer(false);  // No: another try
    const std::optional<std::string> code = read(window, [&](BarcodeWindow& w) {
        w.start_button->click();
        w.accept_button->click();
        EXPECT_EQ(messages.texts(), std::vector<std::string>{kCodigoNoComprendido});
        EXPECT_EQ(messages.texts().front(), "No fue posible comprender código..\r¿Desea salir?");
        EXPECT_TRUE(w.isVisible());
        EXPECT_TRUE(camera.running());
        // One start from Iniciar, one from aceptar() after the No.
        EXPECT_EQ(camera.starts(), 2);
        EXPECT_TRUE(w.accept_button->isEnabled());
        // The second try reads the two codes of the card; the right one is the last.
        const QImage left = code_picture(BarcodeFormat::Code39, "C-0001", 260, 90);
        // On the 700-pixel card the left code spans x 40 to 300 and the right one 380 to 640,
        // which leaves 80 pixels of white between them.
        const QImage right = code_picture(BarcodeFormat::Code39, "C-0002", 260, 90);
        camera.show_picture(white_picture(700, 300, {{left, {40, 100}}, {right, {380, 100}}}));
        w.accept_button->click();
    });
    EXPECT_EQ(code, "C-0002");

    messages.clear();
    messages.answer(true);  // Yes: leave without a code
    camera.show_picture(white_picture(640, 480));
    const std::optional<std::string> left = read(window, [&](BarcodeWindow& w) {
        w.start_button->click();
        w.accept_button->click();
    });
    // The earlier C-0002 must not survive: showEvent() reset it and reject() puts nothing in its
    // place.
    EXPECT_EQ(left, std::nullopt);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{kCodigoNoComprendido});
}

TEST_F(BarcodeWindowTest, NoFrameNeverReadsTheEarlierFile) {
    BarcodeWindow window(camera);
    // The planted file holds a readable code, so decoding a leftover would hand back ANTERIOR
    // instead of nothing. aceptar() deletes no file itself; the calls it makes must see to that.
    ASSERT_TRUE(save_frame(card("ANTERIOR"), folder / "Code.jpg"));
    // Yes closes the dialog; after a No it would stay open with no further action to close it.
    messages.answer(true);
    // Started, but no picture came.
    const std::optional<std::string> code = read(window, [&](BarcodeWindow& w) {
        w.start_button->click();
        w.accept_button->click();
    });
    EXPECT_EQ(code, std::nullopt);
    EXPECT_EQ(camera.captures(), 1);
    EXPECT_EQ(messages.texts(), std::vector<std::string>{kCodigoNoComprendido});
    EXPECT_FALSE(std::filesystem::exists(folder / "Code.jpg"));
}

TEST_F(BarcodeWindowTest, AClickOnTheBackgroundHandsBackTheReadCode) {
    BarcodeWindow window(camera);
    // Before any reading: an empty code, not nothing.
    std::optional<std::string> code = read(window, [&](BarcodeWindow& w) {
        QTest::mouseClick(w.camera_label, Qt::LeftButton);  // a control: nothing happens
        EXPECT_TRUE(w.isVisible());
        click_background(w);
    });
    // The caller can tell this result from the close box, which gives nullopt.
    EXPECT_EQ(code, std::string());

    // After a failed reading.
    camera.show_picture(white_picture(640, 480));
    code = read(window, [&](BarcodeWindow& w) {
        w.start_button->click();
        w.accept_button->click();  // the unanswered question gets No
        click_background(w);
    });
    EXPECT_EQ(code, std::string());
    // The No restarted the preview, so it is the closing by the click that stopped it.
    EXPECT_FALSE(camera.running());
}

TEST_F(BarcodeWindowTest, TheListFollowsTheDevices) {
    GeneratedFrames cameras({"Integrada", "USB"});
    BarcodeWindow window(cameras);
    // The failure message at the end needs a visible window: the handler for failed() checks
    // isVisible().
    window.show();
    EXPECT_EQ(window.cboVideoDevices->count(), 2);
    EXPECT_EQ(window.cboVideoDevices->currentText(), QStringLiteral("Integrada"));
    window.cboVideoDevices->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated, so the test emits it as a user's choice would.
    emit window.cboVideoDevices->activated(1);
    EXPECT_EQ(cameras.current_device(), 1);

    // A camera plugged in: the list again, the current one still selected.
    cameras.set_devices({"Frontal", "Integrada", "USB"});
    EXPECT_EQ(window.cboVideoDevices->count(), 3);
    // The selection follows the device, not its position: USB moved from index 1 to 2.
    EXPECT_EQ(window.cboVideoDevices->currentText(), QStringLiteral("USB"));
    // The current one unplugged: another is current.
    cameras.set_devices({"Frontal", "Integrada"});
    EXPECT_EQ(window.cboVideoDevices->currentText(), QStringLiteral("Frontal"));
    // None left: starting is refused.
    cameras.set_devices({});
    EXPECT_EQ(window.cboVideoDevices->count(), 0);
    window.start_button->click();
    EXPECT_EQ(messages.texts(), std::vector<std::string>{kCamaraIncorrecta});
    // Refused in iniciar(), before the source was asked to start.
    EXPECT_EQ(cameras.starts(), 0);

    // A camera that fails to start says so; "Aceptar" stays disabled.
    cameras.set_devices({"USB"});
    cameras.fail_on_start(true);
    messages.clear();
    window.start_button->click();
    EXPECT_EQ(messages.texts(), std::vector<std::string>{kCamaraIncorrecta});
    EXPECT_FALSE(window.accept_button->isEnabled());
    window.close();
}

TEST_F(BarcodeWindowTest, TheReaderShowsAWindowForEachReading) {
    auto frames = std::make_unique<GeneratedFrames>();
    // Taken before the move; it stays valid because the reader owns the source and outlives its
    // uses here.
    GeneratedFrames& source = *frames;
    WindowBarcodeReader reader(std::move(frames));
    QWidget parent;
    parent.show();
    source.show_picture(card("C-0007"));
    auto agent = [&parent](QWidget& modal) {
        auto* window = qobject_cast<BarcodeWindow*>(&modal);
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->parentWidget(), &parent);
        window->start_button->click();
        window->accept_button->click();
    };
    on_next_modal(agent);
    EXPECT_EQ(reader.read(parent), "C-0007");
    source.show_picture(card("C-0008"));
    // Registered again because the second reading opens a new window.
    on_next_modal(agent);
    EXPECT_EQ(reader.read(parent), "C-0008");
    on_next_modal([](QWidget& modal) { modal.close(); });
    EXPECT_EQ(reader.read(parent), std::nullopt);
    EXPECT_FALSE(source.running());
}

}  // namespace
}  // namespace velmor::barcode
