// Attachments through a Firebird server on loopback (scripts/fbserver start).

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/db/tests/db_fixture.h"
#include "platform/text/codepage.h"
#include "testing/environment.h"

namespace velmor::db::testing {
namespace {

// Gives each test a database name of its own on the server. SetUp only works out the names and the
// password; a test that needs a database creates it into `db_`, and TearDown drops it.
class RemoteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto fb = testkit::firebird_server();
        if (!fb) {
            // GTEST_SKIP returns from SetUp and keeps the test body from running, but TearDown
            // still runs and finds `db_` not attached.
            GTEST_SKIP() << "VELMOR_FB_SERVER not set";
        }
        server_ = fb->host;
        password_ = fb->password;
        file_ = fb->path(testkit::unique_database_name(
            "remote", ::testing::UnitTest::GetInstance()->current_test_info()->name()));
        name_ = server_ + ":" + file_;
    }
    void TearDown() override {
        // A test that fails while detached leaves its database on the server, since the drop needs
        // an attachment.
        if (db_.is_attached())
            db_.drop();
    }
    AttachOptions options(const std::string& password) const {
        return AttachOptions().set_user("SYSDBA").set_password(password);
    }

    std::string server_, password_, file_, name_;
    Attachment db_;
};

TEST_F(RemoteTest, AttachTransactionAndFetch) {
    db_ = Attachment::create(name_, options(password_));
    db_.execute_immediate("CREATE TABLE T (ID INTEGER, NAME VARCHAR(10), PRICE NUMERIC(15,2))");
    {
        Transaction t(db_);
        Statement ins(t, "INSERT INTO T VALUES (:ID, :NAME, :PRICE)");
        for (int i = 1; i <= 3; ++i) {
            ins.set("ID", i)
                .set("NAME", "Niño")
                .set("PRICE", text::Decimal::from_units(i * 125, 2));
            ins.execute();
        }
        t.commit();
    }
    // Reading through a second attachment shows that the rows were committed on the server and not
    // just visible to their writer.
    db_.detach();
    db_ = Attachment::attach(name_, options(password_));
    Transaction t(db_, TransactionOptions().set_isolation(Isolation::Snapshot));
    Statement s(t, "SELECT ID, NAME, PRICE FROM T ORDER BY ID");
    s.open();
    std::vector<std::string> prices;
    while (s.fetch()) {
        EXPECT_EQ(s.get_text(1u), "Niño");
        // Read as text, a NUMERIC keeps the column's scale, so 2.5 comes back as "2.50".
        prices.push_back(*s.get_text(2u));
    }
    EXPECT_EQ(prices, (std::vector<std::string>{"1.25", "2.50", "3.75"}));
}

// The server's root must carry the character-set module.
TEST_F(RemoteTest, Win1252CharsetIsInstalled) {
    db_ = Attachment::create(name_, options(password_).set_charset("WIN1252"));
    Transaction t(db_);
    // The ñ stands in the statement text and not in a parameter, so this covers the SQL sent as
    // well as the value read back.
    Statement s(t, "SELECT CAST('Niño' AS VARCHAR(10) CHARACTER SET WIN1252) FROM RDB$DATABASE");
    s.execute();
    EXPECT_EQ(s.get_text(0u), "Niño");
}

TEST_F(RemoteTest, WrongPasswordGivesTheDriversMessage) {
    // With the database in place, the password is the only thing wrong in the attach below.
    db_ = Attachment::create(name_, options(password_));
    try {
        Attachment::attach(name_, options(password_ + "x"));
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("Your user name and password are not defined"),
                  std::string::npos)
            << e.what();
    }
}

TEST_F(RemoteTest, UnreachableServerGivesTheDriversMessage) {
    // A port nobody listens on.
    try {
        // Firebird's host/port:file form; the number after the slash is the port.
        Attachment::attach("127.0.0.1/1:" + file_, options(password_));
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("Unable to complete network request to host"),
                  std::string::npos)
            << e.what();
    }
}

// A port whose listener takes connections and never answers, as a stopped server does.
TEST_F(RemoteTest, AttachToASilentServerEndsAfterTheConnectTimeOut) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zeroed, so the port is 0 and the system picks a free one at bind; getsockname reads it back
    // afterwards.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    // The system completes connections into the backlog without any accept, so the client gets
    // connected and then waits for an answer.
    ASSERT_EQ(::listen(listener, 8), 0);
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    const std::string name = "127.0.0.1/" + std::to_string(ntohs(address.sin_port)) + ":" + file_;
    const auto start = std::chrono::steady_clock::now();
    try {
        Attachment::attach(name, options(password_).set_connect_timeout(2));
        FAIL() << "attached to a silent listener";
    } catch (const Error&) {
    }
    // The limit lies well above the 2 seconds asked for, to allow for a slow machine, yet still
    // catches an attach that ignores the option.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
    ::close(listener);
}

TEST_F(RemoteTest, ServiceLoginIsCheckedByTheServer) {
    // service_mgr takes the place of a database file, so the login is checked without opening any
    // database.
    const std::string service = server_ + ":service_mgr";
    EXPECT_NO_THROW(check_service_login(service, "SYSDBA", password_));
    try {
        check_service_login(service, "SYSDBA", password_ + "x");
        FAIL() << "wrong password accepted";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("Your user name and password are not defined"),
                  std::string::npos)
            << e.what();
        // A refused login must not look like a lost connection: the server did answer. The
        // unreachable port below is the opposite case.
        EXPECT_FALSE(e.is_connection_lost()) << e.what();
    }
    try {
        check_service_login("127.0.0.1/1:service_mgr", "SYSDBA", password_);
        FAIL() << "no server on port 1";
    } catch (const Error& e) {
        EXPECT_TRUE(e.is_connection_lost()) << e.what();
    }
}

// Users with non-ASCII names and passwords, made through a UTF-8 attachment. Logins take them as
// UTF-8 whatever the process's locale (tests run in the "C" locale).
class RemoteUserTest : public RemoteTest {
  protected:
    struct Login {
        std::string user, password;
    };
    void SetUp() override {
        RemoteTest::SetUp();
        // The skip in the base SetUp returns only from that function, so it has to be looked at
        // here before the server is used.
        if (IsSkipped())
            return;
        db_ = Attachment::create(name_, options(password_).set_charset("UTF8"));
        // Firebird users belong to the server and not to this test's database, so the process id
        // keeps runs at the same time apart.
        const std::string tag = std::to_string(::getpid());
        // The first password must hold a non-ASCII letter, because the Windows-1252 test takes the
        // first login. The third is plain ASCII and serves as a control.
        logins_ = {{"VELMOR_A" + tag, "Contraseña"},
                   {"VELMOR_B" + tag, "€uro·Über"},
                   {"VELMOR_C" + tag, "ascii-123"},
                   {"NÚÑEZ" + tag, "Peñón"}};
        for (const Login& l : logins_)
            db_.execute_immediate("CREATE USER \"" + l.user + "\" PASSWORD '" + l.password + "'");
    }
    void TearDown() override {
        if (db_.is_attached()) {
            // The users go first, because dropping them needs the attachment that the base
            // TearDown is about to drop. Errors are swallowed per user, so that one never created,
            // after a SetUp that stopped halfway, does not keep the others from being removed.
            for (const Login& l : logins_) {
                try {
                    db_.execute_immediate("DROP USER \"" + l.user + "\"");
                } catch (const Error&) {
                }
            }
        }
        RemoteTest::TearDown();
    }

    std::vector<Login> logins_;
};

TEST_F(RemoteUserTest, NonAsciiLoginsAttachAndReachTheServiceManager) {
    for (const Login& l : logins_) {
        SCOPED_TRACE(l.user);
        const AttachOptions o = AttachOptions().set_user(l.user).set_password(l.password);
        // The character set goes on a copy, so `o` still has none for the second attach below.
        Attachment a = Attachment::attach(name_, AttachOptions(o).set_charset("UTF8"));
        {
            Transaction t(a);
            Statement s(t, "SELECT TRIM(CURRENT_USER) FROM RDB$DATABASE");
            s.execute();
            EXPECT_EQ(s.get_text(0u), l.user);
        }
        a.detach();
        EXPECT_NO_THROW(Attachment::attach(name_, o).detach()) << "no character set";
        EXPECT_NO_THROW(check_service_login(server_ + ":service_mgr", l.user, l.password));
    }
}

// The Windows-1252 bytes of a password are another password.
TEST_F(RemoteUserTest, Windows1252BytesOfAPasswordAreRefused) {
    const Login& l = logins_.front();
    // ñ is the bytes C3 B1 in UTF-8 and the single byte F1 in Windows-1252, so the server is given
    // a different password.
    EXPECT_THROW(Attachment::attach(name_, AttachOptions().set_user(l.user).set_password(
                                               text::utf8_to_cp1252(l.password))),
                 Error);
    EXPECT_THROW(
        check_service_login(server_ + ":service_mgr", l.user, text::utf8_to_cp1252(l.password)),
        Error);
}

}  // namespace
}  // namespace velmor::db::testing
