#pragma once
// "Otras direcciones (Consignatarios)": the agent picks, for the order being edited, one of the
// customer's delivery addresses other than the main one. The choice is read back by the order
// editor, which stores it in the order's DIR_CONSIG_ID.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/db.h"

namespace velmor::client::sales {

class ConsigneeChoice {
  public:
    explicit ConsigneeChoice(db::Transaction& transaction) : transaction_(transaction) {}

    // Handed in by the order editor: the customer and the order's consignee (0 when none).
    std::int64_t IdCliente = 0;
    std::int64_t ConsignatarioId = 0;

    struct Row {
        std::int64_t id = 0;  // DIR_CLI_ID
        std::string nombre;   // NOMBRE_CONSIG
    };
    // What the group box shows of the chosen consignee.
    struct Labels {
        std::string nombre;  // lblNombre
        std::string rfc;     // lblRfc: "R.F.C.:" + RFC_CURP
        std::string calle;   // lblCalle
    };

    // Showing: the list of the customer's other addresses; with a consignee handed in, the combo
    // on its row (the first row when it is not listed) and its data shown.
    void Show();
    const std::vector<Row>& rows() const { return rows_; }
    const std::string& combo_text() const { return combo_text_; }
    const Labels& labels() const { return labels_; }

    // Leaving the combo: the consignee of that name becomes the choice (0 when none has it).
    void MuestraConsignatario(std::string_view combo_text);

    // The id handed back to the order editor. "Cancelar" keeps the one handed in.
    std::int64_t Aceptar() const { return current_; }
    std::int64_t Cancelar() const { return ConsignatarioId; }

  private:
    db::Transaction& transaction_;
    std::vector<Row> rows_;
    std::string combo_text_;
    Labels labels_;
    std::int64_t current_ = 0;
};

}  // namespace velmor::client::sales
