/*
 * SetUp writes the database and the settings before CreaPrincipal starts the client from that
 * folder, and the operation date is read through the connection only after a start that was not
 * fatal.
 */
#pragma once
// A started client (settings, connection, upgraded database) for window tests.
#include "client_fixture.h"
#include "platform/ui/messages.h"

namespace velmor::client::testing {

class StartedClient : public ::testing::Test {
  protected:
    void SetUp() override {
        folder.create_database(true);
        folder.write_settings(settings_lines);
        const StepResult created = CreaPrincipal(context, folder.path(), kKey);
        ASSERT_FALSE(created.fatal) << created.notices.front().text;
        context.values.FechaOperacion = server_now(context.database);
    }
    void execute(std::string_view sql) { ClientFolder::execute(context.database, sql); }

    testing::Keys settings_lines{{"ClaveAgente", "A01"}};
    // Declared before the context, so it is destroyed after it.
    ClientFolder folder;
    ClientContext context;
    ui::MessageRecorder messages;
};

}  // namespace velmor::client::testing
