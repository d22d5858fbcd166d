#pragma once
// The demo client's program folder, prepared as the office prepares an agent's laptop: a local
// database at the current schema, its "Conexion.ini" naming the demo server, this machine's
// device serial registered for the demo agent in the demo company, the client's ticket printer
// in the key store and the ticket templates in "Reportes". Used by velmor_demo_client, hence by
// scripts/demo, and by the tests that run the demo's day.
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/db/db.h"

namespace velmor::sync::demo {

struct DemoClientOptions {
    std::filesystem::path folder{};     // the client's program folder, created when missing
    std::string server{};               // the demo server's address, "http://127.0.0.1:8080/"
    std::filesystem::path company{};    // the demo company's database file (embedded engine)
    std::string printer{};              // the client's printer; empty: the key store is left alone
    std::filesystem::path templates{};  // folder of the ticket templates; empty: none copied
};

struct DemoClient {
    db::Attachment database;         // "LOCAL.FDB" of the folder, at the current schema
    std::filesystem::path settings;  // its "Conexion.ini"
    std::string serial;              // this machine's serial, the demo agent's in the company
};

// The ticket templates the client prints, without their extension.
inline constexpr std::string_view kTicketTemplates[] = {"TicketPedido", "TicketCotizacion",
                                                        "TicketCobro", "LiquidacionCobranzaC"};

// Prepares the folder; may be run again on the same folder and company (the local database is
// kept and upgraded, the settings file's connection written again with the keys the client
// wrote kept). Throws std::runtime_error on failure.
DemoClient prepare_demo_client(const DemoClientOptions& options);

// The device serial of this machine for the client whose local database this is, as the client
// computes, shows and sends it (client::kept_serial of the hardware numbers, the identifier and
// the deployment key).
std::string device_serial(db::Attachment& local);

// Makes serial the demo agent's serial in the company (as the office registers a new laptop);
// nothing changes when it already is. Throws std::runtime_error when the company has no demo
// agent.
void register_demo_serial(db::Attachment& company, std::string_view serial);

// The client's first load from the demo server ("Inicio de operación", every catalogue), the
// first-load question answered yes, the run's messages printed to out. True when it completed.
bool run_first_load(DemoClient& client, std::FILE* out);

}  // namespace velmor::sync::demo
