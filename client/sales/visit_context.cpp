/*
 * Runs a save either in a transaction of its own or inside one already open, with a savepoint
 * marking where the save began. begin() comes first, then finish_saved() or finish_undone();
 * whichever runs first clears open_, so a later call to either does nothing.
 */
#include "client/sales/visit_context.h"

namespace velmor::client::sales {

std::int64_t GenDoctoId(db::Transaction& transaction) {
    db::Statement s(transaction, "EXECUTE PROCEDURE KXRUTA_GEN_DOCTO_ID");
    s.execute();
    return s.get_int64(0).value_or(0);
}

TransactionMode transaccion_propia(std::string_view flag) {
    return flag == "S" ? TransactionMode::Propia : TransactionMode::Visita;
}

void EditorSession::begin() {
    if (mode_ == TransactionMode::Propia) {
        // Work still pending in an active transaction is discarded here, not committed.
        if (transaction_->is_active())
            transaction_->rollback();
        transaction_->start();
    } else if (!transaction_->is_active()) {
        transaction_->start();
    }
    transaction_->savepoint(kSavepointGuardar);
    open_ = true;
}

void EditorSession::finish_saved() {
    if (!open_)
        return;
    open_ = false;
    if (mode_ == TransactionMode::Propia)
        transaction_->commit();
    else
        transaction_->release(kSavepointGuardar);
}

void EditorSession::finish_undone() {
    if (!open_)
        return;
    open_ = false;
    if (mode_ == TransactionMode::Propia) {
        transaction_->rollback();
    } else {
        // Rolling back to a savepoint leaves it in place, so it is released as well.
        transaction_->rollback_to(kSavepointGuardar);
        transaction_->release(kSavepointGuardar);
    }
}

}  // namespace velmor::client::sales
