// Fetch speed of platform/db against a bare loop over Firebird's OO API on the same table:
// 200,000 rows of ten columns, every column read, best of seven interleaved runs each.
#include <firebird/Interface.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "platform/db/db.h"
#include "platform/text/codepage.h"
#include "testing/temp_dir.h"

namespace {

namespace db = velmor::db;
using Clock = std::chrono::steady_clock;

constexpr int kRows = 200000;
constexpr int kRuns = 7;
// Both fetch functions read these columns by position, 0 to 9, so a change of order or number here
// must be made in each of them.
constexpr const char* kSelect =
    "SELECT ID, QTY, PRICE, NAME, CODE, DAY_ON, STAMP, RATE, NOTE, AMOUNT FROM BENCH";

void create_table(db::Attachment& a) {
    a.execute_immediate(
        "CREATE TABLE BENCH (ID INTEGER NOT NULL, QTY BIGINT, PRICE NUMERIC(15,2), "
        "NAME VARCHAR(40), CODE VARCHAR(20), DAY_ON DATE, STAMP TIMESTAMP, "
        "RATE DOUBLE PRECISION, NOTE VARCHAR(30), AMOUNT NUMERIC(18,6))");
    db::Transaction t(a);
    db::Statement ins(t,
                      "INSERT INTO BENCH VALUES (:ID, :QTY, :PRICE, :NAME, :CODE, :DAY_ON, "
                      ":STAMP, :RATE, :NOTE, :AMOUNT)");
    for (int i = 0; i < kRows; ++i) {
        ins.set("ID", i).set("QTY", std::int64_t{i} * 1000);
        // Decimals are built from whole units and a scale: row 10 gets 75 units, which is 0.75.
        ins.set("PRICE", velmor::text::Decimal::from_units(i * 7 + 5, 2));
        // The ú takes one byte in cp1252 and two in UTF-8, so the checksum depends on the text
        // being converted.
        std::string name = "Cliente número ";
        name += std::to_string(i);
        ins.set("NAME", name);
        std::string code = "C";
        code += std::to_string(i % 977);
        ins.set("CODE", code);
        // Days stop at 28, so every month accepts them: row 27 gets 28 April.
        ins.set("DAY_ON", velmor::text::Date{2024, 1 + i % 12, 1 + i % 28});
        ins.set("STAMP", velmor::text::DateTime{{2024, 5, 1 + i % 28}, {i % 24, i % 60, 0, 0}});
        ins.set("RATE", i / 7.0);
        // Odd rows hold NULL, so half of the rows take the null path in both readers.
        if (i % 2 == 0) {
            std::string note = "nota ";
            note += std::to_string(i);
            ins.set("NOTE", note);
        } else {
            ins.set_null("NOTE");
        }
        // The last row needs 24,691,276,543 units, beyond 32 bits, hence the widening before the
        // multiplication.
        ins.set("AMOUNT", velmor::text::Decimal::from_units(std::int64_t{i} * 123457, 6));
        ins.execute();
    }
    // The fetches use attachments of their own and see the rows only once they are committed.
    t.commit();
}

// Every column through the layer's getters (attachment included, as in the bare loop).
std::uint64_t fetch_layer(const std::string& path) {
    db::Attachment a = db::Attachment::attach(path);
    db::Transaction t(a, db::TransactionOptions().set_read_only());
    db::Statement s(t, kSelect);
    s.open();
    std::uint64_t sum = 0;
    while (s.fetch()) {
        // The getters' results are dereferenced without a test because create_table fills every
        // column but NOTE. Sums are unsigned, so an overflow would wrap the same way on both
        // sides.
        sum += static_cast<std::uint64_t>(*s.get_int32(0u));
        sum += static_cast<std::uint64_t>(*s.get_int64(1u));
        sum += static_cast<std::uint64_t>(s.get_decimal(2u)->units());
        sum += s.get_text(3u)->size();
        sum += s.get_text(4u)->size();
        sum += static_cast<std::uint64_t>(s.get_date(5u)->day);
        sum += static_cast<std::uint64_t>(s.get_datetime(6u)->time.hour);
        sum += static_cast<std::uint64_t>(*s.get_double(7u));
        const auto note = s.get_text(8u);
        // A NULL adds 1, the same value fetch_bare adds; the two must stay equal or the checksums
        // part.
        sum += note ? note->size() : 1;
        sum += static_cast<std::uint64_t>(s.get_decimal(9u)->units());
    }
    return sum;
}

// Reads the status after a call, since CheckStatusWrapper records errors instead of throwing them.
// Warnings alone pass; an error prints its text and ends the process.
struct Check {
    Firebird::CheckStatusWrapper& st;
    void operator()() const {
        if (st.getState() & Firebird::IStatus::STATE_ERRORS) {
            char text[1024];
            Firebird::fb_get_master_interface()->getUtilInterface()->formatStatus(text, sizeof text,
                                                                                  &st);
            std::fprintf(stderr, "%s\n", text);
            std::exit(1);
        }
    }
};

template <class T>
T at(const unsigned char* p) {
    // Copying the bytes avoids reading through a cast pointer, which would break the aliasing
    // rules and might be misaligned. T must be trivially copyable.
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// The same reads on the bare OO API: one buffer, values decoded in place, text turned into
// UTF-8 as every reader of these databases must.
std::uint64_t fetch_bare(const std::string& path) {
    Firebird::IMaster* master = Firebird::fb_get_master_interface();
    Firebird::IStatus* raw = master->getStatus();
    Firebird::CheckStatusWrapper st(raw);
    const Check check{st};
    Firebird::IProvider* prov = master->getDispatcher();
    Firebird::IAttachment* att = prov->attachDatabase(&st, path.c_str(), 0, nullptr);
    check();
    const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read_committed, isc_tpb_rec_version,
                                 isc_tpb_read};
    Firebird::ITransaction* tra = att->startTransaction(&st, sizeof tpb, tpb);
    check();
    // Length 0 tells Firebird that the SQL is null-terminated, and 3 is the SQL dialect.
    // Prefetching brings the column metadata along with the prepare.
    Firebird::IStatement* stmt =
        att->prepare(&st, tra, 0, kSelect, 3, Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    check();
    Firebird::IMessageMetadata* meta = stmt->getOutputMetadata(&st);
    check();
    // Offsets are looked up once, before the loop, so that decoding a row costs only array reads.
    unsigned offset[10], null_offset[10];
    for (unsigned i = 0; i < 10; ++i) {
        offset[i] = meta->getOffset(&st, i);
        null_offset[i] = meta->getNullOffset(&st, i);
    }
    // Holds one row and is overwritten by each fetch. It is never resized, so the pointer b taken
    // below stays valid.
    std::vector<unsigned char> buf(meta->getMessageLength(&st));
    check();
    Firebird::IResultSet* rs = stmt->openCursor(&st, tra, nullptr, nullptr, meta, 0);
    check();
    std::uint64_t sum = 0;
    const unsigned char* b = buf.data();
    // A VARCHAR arrives as a 16-bit byte count followed by the bytes, hence the + 2. "Cliente
    // número 7" is 16 bytes in cp1252 and 17 after conversion, which is the size that fetch_layer
    // sums.
    const auto text = [b, &offset](unsigned i) {
        const auto n = at<std::uint16_t>(b + offset[i]);
        return velmor::text::cp1252_to_utf8(
            std::string_view(reinterpret_cast<const char*>(b + offset[i] + 2), n));
    };
    while (rs->fetchNext(&st, buf.data()) == Firebird::IStatus::RESULT_OK) {
        sum += static_cast<std::uint64_t>(at<std::int32_t>(b + offset[0]));
        sum += static_cast<std::uint64_t>(at<std::int64_t>(b + offset[1]));
        // NUMERIC(15,2) is stored as a scaled 64-bit integer, so 0.75 reads as 75, matching
        // units() in the other reader.
        sum += static_cast<std::uint64_t>(at<std::int64_t>(b + offset[2]));
        sum += text(3).size();
        sum += text(4).size();
        unsigned y, m, d;
        master->getUtilInterface()->decodeDate(at<ISC_DATE>(b + offset[5]), &y, &m, &d);
        sum += d;
        const auto ts = at<ISC_TIMESTAMP>(b + offset[6]);
        // The time part counts ten-thousandths of a second, 36,000,000 to the hour: 13:13 is
        // 475,800,000, which divides down to 13.
        sum += ts.timestamp_time / 36000000u;
        sum += static_cast<std::uint64_t>(at<double>(b + offset[7]));
        // A nonzero indicator means NULL. Only NOTE is tested, as the other columns are always
        // filled.
        sum += at<short>(b + null_offset[8]) != 0 ? 1 : text(8).size();
        sum += static_cast<std::uint64_t>(at<std::int64_t>(b + offset[9]));
    }
    // The loop ends both at the last row and on a failed fetch; this check tells them apart.
    check();
    // Closed from the inside out: cursor, statement, transaction, attachment.
    rs->close(&st);
    meta->release();
    stmt->free(&st);
    tra->commit(&st);
    att->detach(&st);
    check();
    // The wrapper st reports through raw, so raw goes only after the last check.
    raw->dispose();
    return sum;
}

// The time covers the whole run, from attaching to detaching. The sum goes out by reference so
// that main can compare the two readers.
double elapsed_ms(const std::function<std::uint64_t()>& run, std::uint64_t& sum) {
    const auto start = Clock::now();
    sum = run();
    const std::chrono::duration<double, std::milli> took = Clock::now() - start;
    return took.count();
}

}  // namespace

int main() {
    const velmor::testkit::TempDir dir("db-fetch");
    const std::string path = dir.file("bench.fdb");
    int rc = 0;
    try {
        db::Attachment a = db::Attachment::create(path);
        create_table(a);
        std::uint64_t layer_sum = 0, bare_sum = 0;
        const auto layer_run = [&] { return fetch_layer(path); };
        const auto bare_run = [&] { return fetch_bare(path); };
        elapsed_ms(bare_run, bare_sum);  // warms the page cache
        // Larger than any real run, so the first measurement replaces it. The minimum is kept
        // because disturbances only ever lengthen a run.
        double layer = 1e30, bare = 1e30;
        for (int i = 0; i < kRuns; ++i) {  // interleaved: noise hits both sides alike
            bare = std::min(bare, elapsed_ms(bare_run, bare_sum));
            layer = std::min(layer, elapsed_ms(layer_run, layer_sum));
        }
        std::printf("rows: %d, columns: 10, best of %d runs\n", kRows, kRuns);
        std::printf("platform/db: %.1f ms\n", layer);
        std::printf("bare OO API: %.1f ms\n", bare);
        std::printf("ratio (layer / bare): %.3f\n", layer / bare);
        // Each run overwrites its sum, so this compares the last run of each side. A difference
        // means they did not read the same values, and the ratio would not compare equal work.
        if (layer_sum != bare_sum) {
            std::fprintf(stderr, "checksums differ: %llu %llu\n",
                         static_cast<unsigned long long>(layer_sum),
                         static_cast<unsigned long long>(bare_sum));
            rc = 1;
        }
        // By now the runs' own attachments are closed, and this one, held since creation, removes
        // the database.
        a.drop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        rc = 1;
    }
    return rc;
}
