/*
 * Loads a customer's secondary addresses and turns the name chosen in the combo into an address
 * id. Show must run after the customer and consignee ids are set. It fills the rows and then lets
 * MuestraConsignatario look up the details, so opening the window and leaving the combo take the
 * same path.
 */
#include "client/sales/consignee_choice.h"

namespace velmor::client::sales {

void ConsigneeChoice::Show() {
    rows_.clear();
    combo_text_.clear();
    labels_ = {};
    current_ = ConsignatarioId;
    db::Statement s(transaction_,
                    "SELECT A.DIR_CLI_ID, A.NOMBRE_CONSIG FROM KXRUTA_DIRS_CLIENTES A "
                    "WHERE A.CLIENTE_ID = :CLIENTE_ID AND A.ES_DIR_PPAL = 'N'");
    s.set("CLIENTE_ID", IdCliente);
    s.open();
    while (s.fetch())
        rows_.push_back({s.get_int64(0).value_or(0), s.get_text(1).value_or("")});
    s.close();
    if (ConsignatarioId <= 0 || rows_.empty())
        return;
    // An id that is not in the list falls back to the first row, whose address then becomes the
    // current choice.
    const Row* current = &rows_.front();
    for (const Row& r : rows_) {
        if (r.id == ConsignatarioId) {
            current = &r;
            break;
        }
    }
    combo_text_ = current->nombre;
    MuestraConsignatario(combo_text_);
}

void ConsigneeChoice::MuestraConsignatario(std::string_view combo_text) {
    if (rows_.empty())
        return;
    combo_text_ = std::string(combo_text);
    db::Statement s(transaction_,
                    "SELECT A.DIR_CLI_ID, A.NOMBRE_CONSIG, A.RFC_CURP, A.CALLE "
                    "FROM KXRUTA_DIRS_CLIENTES A "
                    "WHERE A.NOMBRE_CONSIG = :NOMBRE_CONSIG AND A.CLIENTE_ID = :CLIENTE_ID");
    s.set("NOMBRE_CONSIG", combo_text_).set("CLIENTE_ID", IdCliente);
    s.open();
    labels_ = {};
    // Cleared before the fetch, so a name without a match leaves 0 as the choice.
    current_ = 0;
    if (s.fetch()) {
        current_ = s.get_int64(0).value_or(0);
        labels_.nombre = s.get_text(1).value_or("");
        labels_.rfc = "R.F.C.:" + s.get_text(2).value_or("");
        labels_.calle = s.get_text(3).value_or("");
    } else {
        labels_.rfc = "R.F.C.:";
    }
    s.close();
}

}  // namespace velmor::client::sales
