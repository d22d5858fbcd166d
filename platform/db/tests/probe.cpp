// Second process of the shared-file test: attaches embedded, inserts a row, prints the count.
#include <cstdio>
#include <exception>

#include "platform/db/db.h"

// Exits with 0 on success, 1 on a database error and 2 on a wrong number of arguments; the parent
// test checks for 0.
int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    try {
        auto db = velmor::db::Attachment::attach(argv[1]);
        velmor::db::Transaction t(db);
        velmor::db::Statement ins(t, "INSERT INTO T (ID) VALUES (?)");
        ins.set(0u, std::string_view(argv[2]));
        ins.execute();
        velmor::db::Statement count(t, "SELECT COUNT(*) FROM T");
        count.execute();
        std::printf("%lld\n", static_cast<long long>(count.get_int64(0u).value_or(-1)));
        // The count above already includes the uncommitted row, being read in the same
        // transaction; the parent sees that row only after this commit.
        t.commit();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
