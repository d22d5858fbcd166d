/*
 * Takes an embedded attachment through its life against a real engine: creating, detaching,
 * attaching again, moving and dropping, together with the options set on attach and the errors
 * reported. The fixture hands over `db` attached to a new database at `path`. Tests about options
 * detach it first, and those that go on working assign the new attachment back to `db`, which
 * TearDown then closes. Effects are read back with plain selects or from the engine's MON$ tables,
 * not from the attachment object alone.
 */
#include <ibase.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/db/tests/db_fixture.h"

namespace velmor::db::testing {
namespace {

using AttachTest = DbTest;

TEST_F(AttachTest, DetachAndAttachAgainByBarePath) {
    exec("CREATE TABLE T (ID INTEGER)");
    exec("INSERT INTO T VALUES (7)");
    EXPECT_EQ(db.name(), path);
    db.detach();
    EXPECT_FALSE(db.is_attached());
    db = Attachment::attach(path);
    Transaction t(db);
    Statement s(t, "SELECT ID FROM T");
    s.execute();
    EXPECT_EQ(s.get_int32(0u), 7);
}

// The forced writes an attachment sets stay with the database; without the option they are
// left as they are.
TEST_F(AttachTest, ForcedWritesSetOnAttachStayWithTheDatabase) {
    // Reads through an attachment of its own made without the option, so the value comes from the
    // database and not from the attachment that set it.
    const auto forced = [this] {
        Attachment reader = Attachment::attach(path);
        Transaction t(reader);
        Statement s(t, "SELECT MON$FORCED_WRITES FROM MON$DATABASE");
        s.execute();
        return s.get_int32(0u);
    };
    db.detach();
    // Going false, true, false sets each value at least once when the other was in force, so a new
    // database's initial setting cannot make the test pass by itself.
    for (const bool on : {false, true, false}) {
        Attachment::attach(path, AttachOptions().set_forced_writes(on)).detach();
        EXPECT_EQ(forced(), on ? 1 : 0) << on;
        Attachment::attach(path).detach();
        EXPECT_EQ(forced(), on ? 1 : 0) << on;
    }
}

// The cache an attachment asks for is the one the engine gives it, on creating and on
// attaching; without the option it has the engine's default.
TEST_F(AttachTest, BuffersSizeTheAttachmentsPageCache) {
    const auto buffers = [](Attachment& a) {
        Transaction t(a, TransactionOptions().set_read_only());
        Statement s(t, "SELECT MON$PAGE_BUFFERS FROM MON$DATABASE");
        s.execute();
        // A NULL becomes -1, which matches none of the sizes asked for below.
        return s.get_int32(0u).value_or(-1);
    };
    // The fixture creates `db` without options, so its cache size is the reference for the plain
    // attachment at the end.
    const int engine_default = buffers(db);
    db.detach();
    Attachment created =
        Attachment::create(dir.file("created.fdb"), AttachOptions().set_buffers(1500));
    EXPECT_EQ(buffers(created), 1500);
    for (const int pages : {600, 3000}) {
        // If a size equalled the default, the check after it would pass even with the option
        // ignored.
        ASSERT_NE(pages, engine_default);
        Attachment a = Attachment::attach(path, AttachOptions().set_buffers(pages));
        EXPECT_EQ(buffers(a), pages);
    }
    Attachment plain = Attachment::attach(path);
    EXPECT_EQ(buffers(plain), engine_default);
}

TEST_F(AttachTest, MissingFileGivesTheDriversMessage) {
    const std::string missing = dir.file("missing.fdb");
    try {
        Attachment::attach(missing);
        FAIL() << "attach succeeded";
    } catch (const Error& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("I/O error during \"open\" operation for file \"" + missing + "\""),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find('\n'), std::string::npos) << "lines are joined with a line feed";
        // The numeric codes are checked besides the text, so that a caller can branch on
        // isc_io_error without parsing the message.
        EXPECT_TRUE(e.has_code(isc_io_error));
        EXPECT_EQ(e.gds_code(), isc_io_error);
        EXPECT_NE(e.sqlcode(), 0);
    }
}

// An attachment ended from outside (as a server shutdown ends it) reports the lost link.
TEST_F(AttachTest, AttachmentEndedFromOutsideIsALostConnection) {
    Attachment other = Attachment::attach(path);
    {
        Transaction t(other);
        // CURRENT_CONNECTION is the id under which MON$ATTACHMENTS lists this attachment, so the
        // delete hits `other` and leaves `db` running.
        Statement id(t, "SELECT CURRENT_CONNECTION FROM RDB$DATABASE");
        id.execute();
        Transaction killer(db);
        Statement kill(killer, "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = ?");
        kill.set(0u, *id.get_int64(0u)).execute();
        // The block ends after this, so `id` and `t` are destroyed when their attachment is
        // already gone; their destructors must cope with that without throwing.
        killer.commit();
    }
    try {
        other.execute_immediate("CREATE TABLE X (A INTEGER)");
        FAIL() << "the ended attachment still works";
    } catch (const Error& e) {
        EXPECT_TRUE(e.is_connection_lost()) << e.what();
        EXPECT_FALSE(e.is_concurrency_conflict()) << e.what();
    }
}

TEST_F(AttachTest, DropRemovesTheFile) {
    db.drop();
    // TearDown depends on this being false, since it detaches whatever still counts as attached.
    EXPECT_FALSE(db.is_attached());
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(AttachTest, UnattachedObjectRefusesWork) {
    Attachment none;
    EXPECT_FALSE(none.is_attached());
    EXPECT_THROW(none.execute_immediate("CREATE TABLE X (A INTEGER)"), Error);
    // The braces matter: `Transaction(none);` as a statement would declare a variable called none
    // instead of starting a transaction on the object.
    EXPECT_THROW(Transaction{none}, Error);
}

// A move hands the attachment over with the transactions made on it; the source is left
// not attached and refuses work.
TEST_F(AttachTest, MoveHandsTheAttachmentOver) {
    // Started before the move on purpose: `t` was built on `db`, yet must still execute and commit
    // once `taken` holds the attachment.
    Transaction t(db);
    Attachment taken(std::move(db));
    EXPECT_TRUE(taken.is_attached());
    EXPECT_FALSE(db.is_attached());  // NOLINT(bugprone-use-after-move)
    t.execute("CREATE TABLE X (A INTEGER)");
    t.commit();
    EXPECT_THROW(Transaction{db}, Error);
    EXPECT_THROW(db.execute_immediate("CREATE TABLE Y (A INTEGER)"), Error);
    EXPECT_THROW(db.drop(), Error);
    // Handing it back makes `db` usable again: it finds table X, committed through `t`, and
    // TearDown can detach it.
    db = std::move(taken);
    EXPECT_TRUE(db.is_attached());
    db.execute_immediate("INSERT INTO X VALUES (1)");
}

TEST_F(AttachTest, Utf8CharsetPassesTextUnchanged) {
    exec("CREATE TABLE T (NAME VARCHAR(10) CHARACTER SET UTF8)");
    db.detach();
    db = Attachment::attach(path, AttachOptions().set_charset("UTF8"));
    EXPECT_TRUE(db.utf8_text());
    Transaction t(db);
    Statement ins(t, "INSERT INTO T VALUES (?)");
    ins.set(0u, "año €");
    ins.execute();
    Statement sel(t, "SELECT NAME, CHAR_LENGTH(NAME) FROM T");
    sel.execute();
    EXPECT_EQ(sel.get_text(0u), "año €");
    // The text has 5 characters but 8 bytes in UTF-8 (ñ takes two, € three), so 5 shows that the
    // engine took it as UTF-8.
    EXPECT_EQ(sel.get_int32(1u), 5);
    // The length counts characters, not the bytes a UTF8 column reserves.
    EXPECT_EQ(sel.columns()[0].length, 10u);
}

// The embedded root must carry the character-set module: WIN1252 both as the attachment's
// character set and in a cast on an attachment without one.
TEST_F(AttachTest, Win1252CharsetIsInstalled) {
    exec("CREATE TABLE T (NAME VARCHAR(10) CHARACTER SET WIN1252)");
    {
        // The inner block ends this transaction before the detach below.
        Transaction t(db);
        Statement cast(t,
                       "SELECT CAST('abc' AS VARCHAR(10) CHARACTER SET WIN1252) FROM RDB$DATABASE");
        cast.execute();
        EXPECT_EQ(cast.get_text(0u), "abc");
    }
    db.detach();
    db = Attachment::attach(path, AttachOptions().set_charset("WIN1252"));
    Transaction t(db);
    Statement ins(t, "INSERT INTO T VALUES (?)");
    ins.set(0u, "Niño €");
    ins.execute();
    Statement sel(t, "SELECT NAME, OCTET_LENGTH(NAME) FROM T");
    sel.execute();
    EXPECT_EQ(sel.get_text(0u), "Niño €");
    // Six characters at one byte each in Windows-1252; the same text in UTF-8 would take 9 bytes.
    EXPECT_EQ(sel.get_int32(1u), 6);
}

// Two processes share one file embedded when the engine runs SuperClassic (FIREBIRD root).
TEST_F(AttachTest, SecondProcessOpensTheSameFile) {
    if (std::getenv("FIREBIRD") == nullptr)
        GTEST_SKIP() << "FIREBIRD root not set";
    exec("CREATE TABLE T (ID VARCHAR(10))");
    exec("INSERT INTO T VALUES ('mine')");
    // popen goes through the shell, and the quotes keep a path with spaces in one argument.
    const std::string command = std::string(VELMOR_DB_PROBE) + " '" + path + "' other";
    // The deleter closes the pipe if an assertion leaves the test early.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof line, pipe.get()), nullptr);
    // One row committed here plus the one the probe inserts, counted while `db` is still attached.
    EXPECT_STREQ(line, "2\n");
    // release() keeps the deleter from closing the pipe a second time; the explicit pclose waits
    // for the probe and gives its exit status.
    EXPECT_EQ(pclose(pipe.release()), 0);

    Transaction t(db);
    Statement s(t, "SELECT COUNT(*) FROM T");
    s.execute();
    EXPECT_EQ(s.get_int64(0u), 2);
}

}  // namespace
}  // namespace velmor::db::testing
