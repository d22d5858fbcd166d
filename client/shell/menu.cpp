/*
 * Decides from the fixed entry table and the caller's state which menu entries appear, and looks
 * in the database for the two folio series that guarded buttons need.
 */
#include "client/shell/menu.h"

#include <string>

#include "client/shell/tables.h"

namespace velmor::client {

const MenuEntry* find_menu_entry(std::string_view button) {
    for (const MenuEntry& entry : kMenuEntries) {
        // The pointer goes into the constant table, so it stays valid for the whole run and must
        // not be freed.
        if (entry.button == button)
            return &entry;
    }
    return nullptr;
}

bool menu_entry_shown(const MenuEntry& entry, std::string_view agent_key, bool deposits,
                      bool operation_date_is_today) {
    bool shown = true;
    switch (entry.shown) {
        case MenuShown::Always:
            break;
        case MenuShown::WithAgent:
            shown = !agent_key.empty();
            break;
        case MenuShown::WithAgentAndDeposits:
            shown = !agent_key.empty() && deposits;
            break;
    }
    // The date can only hide the entry: with an empty agent key it stays hidden even today.
    if (entry.button == kCustomersButton)
        shown = shown && operation_date_is_today;
    return shown;
}

bool same_day(const text::DateTime& a, const text::DateTime& b) {
    return text::format_ddmmyyyy(a.date) == text::format_ddmmyyyy(b.date);
}

std::optional<std::string> VerificaSeries(db::Attachment& database) {
    db::Transaction transaction(database, db::TransactionOptions().set_read_only());
    if (!tables::folio::has_series(transaction, "P"))
        return std::string(kMissingOrderSeries);
    if (!tables::folio::has_series(transaction, "C"))
        return std::string(kMissingCollectionSeries);
    return std::nullopt;
}

}  // namespace velmor::client
