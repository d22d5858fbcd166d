// The customers window finding its customer by the code its barcode reader decodes from the
// camera's frame.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

#include "client/barcode/testing/generated_frames.h"
#include "client/barcode/ui/barcode_window.h"
#include "client/barcode/ui/window_barcode_reader.h"
#include "client/shell/tests/window_fixture.h"
#include "client/shell/ui/customers_window.h"
#include "platform/files/files.h"
#include "platform/ui/testing/window_test.h"

namespace velmor::client {
namespace {

using barcode::BarcodeWindow;
using barcode::testing::code_picture;
using barcode::testing::GeneratedFrames;
using barcode::testing::white_picture;
using ZXing::BarcodeFormat;

class CustomersByBarcode : public testing::StartedClient {
  protected:
    void SetUp() override {
        // The customer can only be chosen by barcode.
        settings_lines = {{"ClaveAgente", "A01"}, {"HabilitarLCB", "S"}, {"ForzarEntradaLCB", "S"}};
        StartedClient::SetUp();
        files::set_program_dir(folder.path());
        customer(1, "Abarrotes Lupita", "C-001");
        customer(2, "Abarrotes Lupita Norte", "C-002");
        customer(3, "Lupita", "C-003");
        auto source = std::make_unique<GeneratedFrames>();
        camera = source.get();
        context.barcode_reader = std::make_shared<barcode::WindowBarcodeReader>(std::move(source));
    }
    void customer(int id, const char* name, const char* key) {
        execute(
            "INSERT INTO KXRUTA_CLIENTES (CLIENTE_ID, NOMBRE, DIA_DE_VISITA, CLAVE_CLIENTE, "
            "ESTATUS) VALUES (" +
            std::to_string(id) + ", '" + name + "', 1, '" + key + "', 'A')");
    }
    void execute(const std::string& sql) { StartedClient::execute(sql); }
    // "Leer código" with the card before the camera: Iniciar, Aceptar.
    void read_card(CustomersWindow& window, const QImage& card) {
        camera->show_picture(card);
        ui::testing::on_next_modal([](QWidget& modal) {
            auto* reader = qobject_cast<BarcodeWindow*>(&modal);
            ASSERT_NE(reader, nullptr);
            reader->start_button->click();
            reader->accept_button->click();
        });
        window.LeerCodigo->click();
    }

    GeneratedFrames* camera = nullptr;
};

TEST_F(CustomersByBarcode, TheDecodedCodeMakesItsCustomerCurrent) {
    CustomersWindow window(context);
    window.show();
    EXPECT_TRUE(window.LeerCodigo->isVisible());
    EXPECT_FALSE(window.dbComponentes->isEnabled());

    // Code 39 of the card's key.
    const QImage code39 = code_picture(BarcodeFormat::Code39, "C-003", 360, 120);
    read_card(window, white_picture(640, 480, {{code39, {140, 180}}}));
    EXPECT_TRUE(messages.shown().empty()) << messages.last();
    EXPECT_EQ(window.current_customer(), 3);
    EXPECT_EQ(window.eNombreBusc->text(), QStringLiteral("Lupita"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "Code.jpg"));

    // Two codes on the card, the lower one the last; its "*" are removed from the key.
    const QImage upper = code_picture(BarcodeFormat::Code39, "C-001", 300, 90);
    const QImage lower = code_picture(BarcodeFormat::Code128, "*C-002*", 300, 90);
    read_card(window, white_picture(640, 480, {{upper, {300, 60}}, {lower, {40, 300}}}));
    EXPECT_TRUE(messages.shown().empty()) << messages.last();
    EXPECT_EQ(window.current_customer(), 2);
    EXPECT_EQ(window.eNombreBusc->text(), QStringLiteral("Abarrotes Lupita Norte"));

    // A key no customer has.
    const QImage stranger = code_picture(BarcodeFormat::EAN13, "750100000001", 300, 120);
    read_card(window, white_picture(640, 480, {{stranger, {170, 180}}}));
    EXPECT_EQ(messages.last(), key_not_found_message("7501000000012"));
    EXPECT_EQ(window.current_customer(), 2);

    // A card without a code, and "Sí" to leave: no code was read.
    messages.clear();
    messages.answer(true);
    read_card(window, white_picture(640, 480));
    EXPECT_EQ(messages.texts(),
              (std::vector<std::string>{barcode::kCodigoNoComprendido, std::string(kCodeNotRead)}));
    EXPECT_EQ(window.current_customer(), 2);
    window.Inicio->click();
}

}  // namespace
}  // namespace velmor::client
