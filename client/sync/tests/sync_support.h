#pragma once
// Pieces of the synchronisation tests: a fresh local database, the client's settings file, a
// recording prompt and program, and a transport that records requests and answers from a script.
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "client/local_database.h"
#include "client/sync/driver.h"
#include "client/sync/host.h"
#include "client/sync/transport.h"
#include "platform/db/db.h"
#include "testing/local_database.h"
#include "testing/temp_dir.h"

namespace velmor::sync::testing {

using testkit::TempDir;

// A local database at the current schema in a folder of its own.
class LocalDatabase {
  public:
    LocalDatabase();
    db::Attachment& db() { return local_.attachment(); }
    const std::filesystem::path& folder() const { return local_.dir().path(); }
    void execute(const std::string& sql);
    // First column of the first row as text; nullopt for no row or NULL.
    std::optional<std::string> scalar(const std::string& sql);
    std::int64_t count(const std::string& sql);

  private:
    testkit::TempDatabase local_;
};

// "Conexion.ini" with IPservidor and the given keys of section CONEXION.
void write_settings(const std::filesystem::path& file, const std::string& ip_servidor,
                    const std::map<std::string, std::string>& keys = {});

// The program values of the demo's device from a settings file: the demo's serial, today as the
// operation date.
client::ProgramValues demo_device_values(const std::filesystem::path& settings_file);

// A driver of the demo's device against the server on 127.0.0.1:<port>: its "Conexion.ini"
// (written with the keys) and "Sincronizaciones.ini" in the local database's folder.
SyncDriver loopback_driver(LocalDatabase& local, Transport& wire, int port,
                           const std::map<std::string, std::string>& keys, Prompt& prompt,
                           Progress& progress, ProgramHooks& hooks);

// "Sincronizar todo" of a period by a loopback_driver with the catalogue roads.
RunResult run_catalogue_roads(LocalDatabase& local, Transport& wire, int port, Period period,
                              const std::map<std::string, std::string>& keys, Prompt& prompt,
                              Progress& progress, ProgramHooks& hooks);

// The catalogue tables of a local database as text, each ordered by its key, for comparing two
// devices.
std::string catalogue_dump(db::Attachment& database);

class RecordingPrompt;

// A day's documents of customer 10 (Luz), one of each kind a documents run sends: order
// P00000001, collection C00000001 of 75, a visit, deposit FICHA1 of the collection's form.
void seed_day_documents(LocalDatabase& local);

// "Sincronizar sólo documentos" of the demo's device over the wire, which answers the handshake:
// its "Conexion.ini" written with the keys in the local database's folder.
RunResult documents_run(LocalDatabase& local, Transport& wire,
                        const std::map<std::string, std::string>& keys, RecordingPrompt& prompt);

class RecordingPrompt : public Prompt {
  public:
    void message(const std::string& text) override { messages.push_back(text); }
    bool confirm(const std::string& text) override {
        questions.push_back(text);
        return answer;
    }
    std::string all() const;
    std::vector<std::string> messages;
    std::vector<std::string> questions;
    bool answer = true;
};

class NullProgress : public Progress {
  public:
    void range(int value) override { maximum = value; }
    void position(int value) override { positions.push_back(value); }
    void status(const std::string&) override {}
    int maximum = 0;
    std::vector<int> positions;
};

class RecordingHooks : public ProgramHooks {
  public:
    void ActualizaMenuAgente(const std::string& clave, bool deposits) override {
        menus.push_back(clave + (deposits ? "/S" : "/N"));
    }
    void SetAutCobros(const std::string& v) override { aut_cobros = v; }
    void SetActivarDepositos(const std::string& v) override { activar_depositos = v; }
    std::vector<std::string> menus;
    std::optional<std::string> aut_cobros;
    std::optional<std::string> activar_depositos;
};

// The JSON strings of a request body (as UTF-8).
std::vector<std::string> body_params(std::string_view body);
// The document inside a base64 parameter (as UTF-8).
std::string decoded_document(std::string_view base64);

struct Request {
    std::string method;
    std::vector<std::string> params;
    Delivery delivery = Delivery::MayRepeat;
};

// Answers each request by a function of the method and parameters (replies written as UTF-8,
// sent as ISO-8859-1 like the server's); records every request.
class FakeTransport : public Transport {
  public:
    using Answer = std::function<HttpReply(const Request&)>;
    std::map<std::string, Answer> answers;  // by method; a method without one fails with 404
    std::vector<Request> requests;
    std::vector<std::string> methods() const;
    const Request* last(const std::string& method) const;

  protected:
    HttpReply exchange(const std::string& url, std::string_view body, Delivery delivery) override;
};

// Typical replies.
std::string agent_reply(const std::string& clave, const std::string& activar_depositos = "S",
                        const std::string& consecutivo = "0");
std::string generic_reply(const std::string& m1, const std::string& m2);

}  // namespace velmor::sync::testing
