#pragma once
// The main menu: its buttons with their captions, when each is shown and which guard it has,
// the series check, and the operation-date rule of the "Clientes" button.
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/db.h"
#include "platform/text/dates.h"

namespace velmor::client {

enum class MenuShown {
    Always,
    WithAgent,             // a non-empty agent key
    WithAgentAndDeposits,  // a non-empty agent key and deposits on
};

enum class MenuGuard { None, Series };

struct MenuEntry {
    std::string_view button;   // object name of the button
    std::string_view caption;  // text under it
    MenuShown shown;
    MenuGuard guard;
};

// The object names of the menu's buttons, as designed (tests and grabs find the buttons by
// them); the report centre is an item of the menu bar, not a button.
inline constexpr std::string_view kOperationDateButton = "Image7";
inline constexpr std::string_view kCustomersButton = "Image2";
inline constexpr std::string_view kQuotesButton = "fcImageBtn6";
inline constexpr std::string_view kOrdersButton = "Image3";
inline constexpr std::string_view kCollectionsButton = "Image4";
inline constexpr std::string_view kVisitsButton = "Image6";
inline constexpr std::string_view kSettlementButton = "fcImageBtn1";
inline constexpr std::string_view kSyncButton = "Image5";
inline constexpr std::string_view kNewDepositButton = "fcImageBtn2";
inline constexpr std::string_view kDepositsButton = "fcImageBtn3";
inline constexpr std::string_view kReportCentreItem = "ReportCentre";

// Every entry of the menu. A button whose window the program has not got stays hidden.
inline constexpr std::array<MenuEntry, 11> kMenuEntries{{
    {kOperationDateButton, "Fecha de operación", MenuShown::Always, MenuGuard::None},
    {kCustomersButton, "Clientes", MenuShown::WithAgent, MenuGuard::Series},
    {kQuotesButton, "Cotizaciones", MenuShown::Always, MenuGuard::None},
    {kOrdersButton, "Pedidos", MenuShown::WithAgent, MenuGuard::Series},
    {kCollectionsButton, "Cobros", MenuShown::WithAgent, MenuGuard::Series},
    {kVisitsButton, "Visitas", MenuShown::WithAgent, MenuGuard::Series},
    {kSettlementButton, "Liquidación", MenuShown::Always, MenuGuard::None},
    {kSyncButton, "Sincronización", MenuShown::Always, MenuGuard::None},
    {kNewDepositButton, "Nuevo depósito", MenuShown::WithAgentAndDeposits, MenuGuard::None},
    {kDepositsButton, "Depósitos", MenuShown::WithAgentAndDeposits, MenuGuard::None},
    {kReportCentreItem, "Centro de reportes", MenuShown::Always, MenuGuard::None},
}};

// The entry of a button; nullptr when there is none.
const MenuEntry* find_menu_entry(std::string_view button);

// Whether an entry is shown for the agent key and whether deposits are on, and whether the
// operation date is the database server's today (the "Clientes" button needs it).
bool menu_entry_shown(const MenuEntry& entry, std::string_view agent_key, bool deposits,
                      bool operation_date_is_today);

// Shown while "Clientes" is hidden only because the operation date is not today's.
inline constexpr std::string_view kClientesOtherDateNote =
    "Las visitas se registran sólo con la fecha de operación de hoy: el botón \"Clientes\" "
    "vuelve al elegir en \"Fecha de operación\" la fecha de hoy.";

// The two dates compare as the texts of the short date format.
bool same_day(const text::DateTime& a, const text::DateTime& b);

inline constexpr std::string_view kMissingOrderSeries =
    "Debe hacer una sicronización para obtener la serie para pedidos.";
inline constexpr std::string_view kMissingCollectionSeries =
    "Debe hacer una sicronización para obtener la serie para cobros.";

// The series check of the guarded buttons: the message of the first series that is missing or
// empty (orders, then collections); nullopt when both are there.
std::optional<std::string> VerificaSeries(db::Attachment& database);

}  // namespace velmor::client
