#pragma once
// The transaction a visit's windows share (the visit hub's), the visit's customer and visit, and
// the two ways an editor works on a transaction: inside the visit's running transaction (its work
// marked by the savepoint "GUARDAR", committed by the visit) or in a cycle of its own (restarted
// when it opens, committed when it saves, rolled back when it closes otherwise). The order and
// quote editors and the collections work on it; it needs nothing of theirs.
#include <cstdint>
#include <string_view>

#include "platform/db/db.h"

namespace velmor::client::visit {

struct VisitContext {
    db::Transaction& transaction;  // trTrans
    std::int64_t IdCliente = 0;
    std::int64_t IdVisita = 0;
};

// Where an editor works: in the visit's transaction, or in a cycle of its own (the lists').
enum class TransactionMode { Visita, Propia };

inline constexpr std::string_view kSavepointGuardar = "GUARDAR";

// An editor's work on the transaction, from opening to closing.
class EditorSession {
  public:
    EditorSession(db::Transaction& transaction, TransactionMode mode)
        : transaction_(&transaction), mode_(mode) {}

    // Opening: an own cycle rolls back what the transaction held and starts it; then "GUARDAR".
    void begin() {
        if (mode_ == TransactionMode::Propia) {
            if (transaction_->is_active())
                transaction_->rollback();
            transaction_->start();
        } else if (!transaction_->is_active()) {
            transaction_->start();
        }
        transaction_->savepoint(kSavepointGuardar);
        open_ = true;
    }
    // After a save: the visit's transaction keeps the work (savepoint released); an own cycle
    // commits.
    void finish_saved() {
        if (!open_)
            return;
        open_ = false;
        if (mode_ == TransactionMode::Propia)
            transaction_->commit();
        else
            transaction_->release(kSavepointGuardar);
    }
    // Undoes the editor's work: back to "GUARDAR" (an own cycle rolls back) and ends.
    void finish_undone() {
        if (!open_)
            return;
        open_ = false;
        if (mode_ == TransactionMode::Propia) {
            transaction_->rollback();
        } else {
            transaction_->rollback_to(kSavepointGuardar);
            transaction_->release(kSavepointGuardar);
        }
    }

    TransactionMode mode() const { return mode_; }
    bool open() const { return open_; }
    db::Transaction& transaction() const { return *transaction_; }

  private:
    db::Transaction* transaction_;
    TransactionMode mode_;
    bool open_ = false;
};

}  // namespace velmor::client::visit
