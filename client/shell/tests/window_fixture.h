#pragma once
// A started client (settings, connection, upgraded database) for window tests.
#include <cstdint>
#include <string>
#include <vector>

#include "client/shell/customers.h"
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
    // A count in a transaction of its own (what is committed).
    std::int64_t count(const std::string& sql) {
        db::Transaction t(context.database);
        db::Statement q(t, sql);
        q.open();
        q.fetch();
        return q.get_int64(0).value_or(-1);
    }

    testing::Keys settings_lines{{"ClaveAgente", "A01"}};
    ClientFolder folder;
    ClientContext context;
    ui::MessageRecorder messages;
};

// The ids of the customers in the list, in its order.
inline std::vector<std::int64_t> listed_ids(const CustomerSearch& search) {
    std::vector<std::int64_t> ids;
    for (int r = 0; r < search.customers.rowCount(); ++r)
        ids.push_back(search.customer_id(r));
    return ids;
}

}  // namespace velmor::client::testing
