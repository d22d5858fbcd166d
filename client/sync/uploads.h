#pragma once
// Uploads of the pending documents and their verification: new customers and consignees,
// orders, collections, visits, deposits.
#include <string>
#include <vector>

#include "client/sync/host.h"
#include "client/sync/transport.h"
#include "platform/db/db.h"
#include "platform/text/dates.h"

namespace velmor::sync {

struct DocumentCounters {
    int pedidos = 0;    // orders verified 'C'
    int cobros = 0;     // collections found on the server ('C' or 'D')
    int visitas = 0;    // visits accepted
    int depositos = 0;  // deposits the server holds
};

struct UploadContext {
    ServerLink& link;
    db::Transaction& transaction;     // the run's transaction on the local database
    std::string clave;                // agent key of the handshake
    text::Date fecha;                 // operation date
    bool prices_include_tax = false;  // order prices are entered with tax
    Prompt& prompt;
    DocumentCounters& counters;
    // Documents left out of the run or refused by the server, for the closing message.
    std::vector<std::string>& notes;
    // Messages already shown in this run: the same failure of several documents is shown once.
    std::vector<std::string> shown = {};
};

// Each returns false when something was left behind, named in the notes and shown. None stops
// the run, except the TransportError of a posted document (orders, collections, visits,
// deposits), which ends the documents action.
bool SincronizarClientesNuevos(UploadContext& context);
bool SincronizarConsignatariosNuevos(UploadContext& context);
bool SincronizarPedidos(UploadContext& context);
bool SincronizarCobros(UploadContext& context);
void SincronizarVisitas(UploadContext& context);
bool SincronizarDepositos(UploadContext& context);
// Visits that the documents button would send.
int VisitasPendientes(UploadContext& context);

// Pieces with rules of their own.
// A verified amount against the local one: 'C' when they differ by less than one millionth.
char verified_status(const std::string& mensaje1, const std::string& mensaje2,
                     const text::Decimal& local);
// Shortest plain decimal text: "1234.5", "0", "25".
std::string shortest_text(const text::Decimal& value);

}  // namespace velmor::sync
