// Fetches 100,000 rows of a 20-column article table of an embedded database, writes them as
// packets of 500 rows, and compares the writing with the bare fetch; then reads the packets
// back with the client's article reader.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "messages/packets/article_packets.h"
#include "messages/packets/packet_writer.h"
#include "platform/db/db.h"
#include "testing/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using velmor::db::Attachment;
using velmor::db::Statement;
using velmor::db::Transaction;

// Has to agree with the 100000 written out in kFill, since time_fetch compares the rows it counts
// with this number.
constexpr int kRows = 100000;
// At 100,000 rows this gives exactly 200 full packets and no short one at the end.
constexpr int kRowsPerPacket = 500;
constexpr int kRounds = 3;

constexpr const char* kCreate =
    "CREATE TABLE ARTICULOS (ARTICULO_ID INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(100), "
    "UNIDAD_VENTA VARCHAR(20), UNIDAD_COMPRA VARCHAR(20), CONTENIDO_UNIDAD_COMPRA INTEGER, "
    "NOTAS_COMPRAS VARCHAR(200), NOTAS_VENTAS VARCHAR(200), LINEA VARCHAR(50), GRUPO VARCHAR(50), "
    "ESTATUS CHAR(1), ES_JUEGO CHAR(1), ES_ALMACENABLE CHAR(1), APLICAR_FACTOR_VENTA CHAR(1), "
    "FACTOR_VENTA DOUBLE PRECISION, PRECIO1 NUMERIC(18,6), PRECIO2 NUMERIC(18,6), "
    "EXISTENCIA NUMERIC(18,5), FECHA_ALTA DATE, ULT_MODIF TIMESTAMP, CLAVE VARCHAR(20))";

// One block runs the whole loop inside the engine, so filling costs one call and not 100,000. The
// data is mixed on purpose of the writer's branches: NOTAS_COMPRAS is NULL in every third row, the
// names hold an ampersand and the sales notes double quotes, which XML text may have to escape,
// and EXISTENCIA runs from -100.125 to 898.875, so negative numbers occur too.
constexpr const char* kFill =
    "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 100000) DO BEGIN "
    "INSERT INTO ARTICULOS VALUES (:I, 'ARTICULO DE PRUEBA ' || :I || ' CAJA & BOLSA', 'PIEZA', "
    "'CAJA', MOD(:I, 24) + 1, IIF(MOD(:I, 3) = 0, NULL, 'Notas de compra del articulo ' || :I), "
    "'Notas de venta \"especiales\" ' || :I, 'LINEA ' || MOD(:I, 40), 'GRUPO ' || MOD(:I, 7), "
    "'A', 'N', 'S', 'N', 1.0 / (MOD(:I, 8) + 1), :I * 1.25, :I * 0.5, MOD(:I, 1000) - 100.125, "
    "DATEADD(MOD(:I, 3650) DAY TO DATE '2015-01-01'), "
    "DATEADD(:I SECOND TO TIMESTAMP '2024-01-01 08:00:00'), 'CL-' || :I); I = I + 1; END END";

constexpr const char* kSelect =
    "SELECT ARTICULO_ID, NOMBRE, UNIDAD_VENTA, UNIDAD_COMPRA, CONTENIDO_UNIDAD_COMPRA, "
    "NOTAS_COMPRAS, NOTAS_VENTAS, LINEA, GRUPO, ESTATUS, ES_JUEGO, ES_ALMACENABLE, "
    "APLICAR_FACTOR_VENTA, FACTOR_VENTA, PRECIO1, PRECIO2, EXISTENCIA, FECHA_ALTA, ULT_MODIF, "
    "CLAVE FROM ARTICULOS ORDER BY ARTICULO_ID";

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double time_fetch(Attachment& attachment) {
    Transaction tr(attachment, velmor::db::TransactionOptions().set_read_only());
    Statement st(tr, kSelect);
    // The clock starts before open(), so running the query and its sort counts as fetching;
    // building the transaction and the statement does not.
    const auto start = Clock::now();
    st.open();
    int rows = 0;
    while (st.fetch()) {
        ++rows;
    }
    const double t = seconds(Clock::now() - start);
    // A wrong count is reported on stderr, but the time is still returned and the run goes on.
    if (rows != kRows) {
        std::fprintf(stderr, "fetched %d rows\n", rows);
    }
    return t;
}

// Time spent in the writer alone (the fetch excluded), and the packets written.
double time_write(Attachment& attachment, std::vector<std::string>& packets) {
    Transaction tr(attachment, velmor::db::TransactionOptions().set_read_only());
    Statement st(tr, kSelect);
    st.open();
    // Each round starts from an empty list, so after the last one packets holds a single round's
    // 200 and not 600.
    packets.clear();
    Clock::duration spent{};
    const auto start = Clock::now();
    // Looking up the columns' precision is work the bare fetch doesn't need, so it is charged to
    // the writer.
    velmor::packets::PacketWriter writer(st.look_up_precision());
    spent += Clock::now() - start;
    // The fetch stands in the loop condition, outside the t0 interval, which is what keeps it out
    // of spent. The interval does include a little of the cost of reading the clock, once per row.
    while (st.fetch()) {
        const auto t0 = Clock::now();
        writer.add_row(st);
        // The equality test counts on take() bringing row_count() back to 0; otherwise it would
        // match only once.
        if (writer.row_count() == kRowsPerPacket) {
            packets.push_back(writer.take());
        }
        spent += Clock::now() - t0;
    }
    // Sends what is left when the rows don't divide evenly: 1,200 rows would leave 200 here.
    if (writer.row_count() > 0) {
        packets.push_back(writer.take());
    }
    return seconds(spent);
}

// Reads every packet as the client does: parse, bind, walk the rows, every getter.
double time_read(const std::vector<std::string>& packets, long& rows_read) {
    namespace io = velmor::packets::ArticulosIO;
    const auto start = Clock::now();
    // Starts again at each call, so the caller gets the rows of one pass and not the sum over the
    // rounds.
    rows_read = 0;
    double checksum = 0;
    for (const std::string& text : packets) {
        velmor::documents::XmlDocument doc(text);
        const auto rows = io::GetDATAPACKET(doc).Get_ROWDATA();
        for (const io::TXMLROWType row : rows) {
            io::TXMLROWType::ForEachGetter([&](std::string_view, auto getter) {
                const auto value = (row.*getter)();
                // The choice is made at compile time because a number has no size() to call.
                // Adding something from each value to the checksum, and testing it below, keeps
                // the compiler from dropping the reads.
                if constexpr (std::is_arithmetic_v<decltype(value)>) {
                    checksum += static_cast<double>(value);
                } else {
                    checksum += static_cast<double>(value.size());
                }
            });
            ++rows_read;
        }
    }
    const double t = seconds(Clock::now() - start);
    if (checksum == 0) {
        std::fprintf(stderr, "nothing read\n");
    }
    return t;
}

}  // namespace

int main() {
    int rc = 0;
    try {
        const velmor::testkit::TempDir dir("bench-packets");
        // Declared after dir, so the attachment is closed before the directory is removed, also
        // when an exception is thrown.
        Attachment attachment = Attachment::create(dir.file("bench.fdb"));
        attachment.execute_immediate(kCreate);
        attachment.execute_immediate(kFill);

        std::vector<std::string> packets;
        double fetch = 1e9;
        double write = 1e9;
        for (int round = 0; round < kRounds; ++round) {
            // Fetch and write alternate within a round, so both meet similar conditions, and the
            // minimum keeps the round least disturbed by the machine. The 1e9 seconds above merely
            // lets the first round win.
            fetch = std::min(fetch, time_fetch(attachment));
            write = std::min(write, time_write(attachment, packets));
        }
        std::size_t bytes = 0;
        for (const std::string& p : packets) {
            bytes += p.size();
        }
        long rows_read = 0;
        double read = 1e9;
        for (int round = 0; round < kRounds; ++round) {
            read = std::min(read, time_read(packets, rows_read));
        }

        std::printf("rows: %d in %zu packets of %d rows (%.1f MB of packet text)\n", kRows,
                    packets.size(), kRowsPerPacket, static_cast<double>(bytes) / 1e6);
        std::printf("fetch:   %8.1f ms\n", fetch * 1e3);
        std::printf("writing: %8.1f ms\n", write * 1e3);
        // The write time excludes the fetch, so 0.50 means that writing adds half the fetch time
        // on top of it.
        std::printf("ratio writing / fetching: %.2f\n", write / fetch);
        std::printf("client reader: %.0f rows/s (%ld rows in %.1f ms)\n",
                    static_cast<double>(rows_read) / read, rows_read, read * 1e3);
        // The transactions were locals of the timing functions and are gone by now, so none is
        // open when the database is dropped.
        attachment.drop();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_packets: %s\n", e.what());
        rc = 1;
    }
    return rc;
}
