// A commodity workbook of 1,000, 10,000 and 50,000 rows imported as the wizard does it: the
// accepted rows cut into parts that each fit one request, every part posted over HTTP to a fresh
// quillo-service, the last one storing them all in one transaction. Prints the time a user waits
// from "确认导入" until the answer, the time of the last part alone (the commit), and the peak
// memory of the service and of this process. Optional arguments: the row counts.
#include "BenchMemory.h"
#include "ledger/LedgerFixture.h"
#include "masterdata/import/CmmdtImportRules.h"
#include "platform/workbook/Workbook.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QUuid>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// A book built in memory as the readers would fill it.
struct Book {
    platform::workbook::Workbook wb;
    Book() { wb.sheets_.resize(4); }
    void Set(int sheet, int col, int row, const QString& text) {
        auto& rows = wb.sheets_[size_t(sheet)].rows;
        if (rows.size() <= size_t(row))
            rows.resize(size_t(row) + 1);
        auto& r = rows[size_t(row)];
        if (r.size() <= size_t(col))
            r.resize(size_t(col) + 1);
        r[size_t(col)].kind = platform::workbook::CellKind::Text;
        r[size_t(col)].text = text;
    }
};

// The four sheets of the template with `rows` commodities spread over them.
std::unique_ptr<Book> MakeBook(int rows) {
    auto b = std::make_unique<Book>();
    b->Set(0, 0, 0, QStringLiteral("A1000215"));
    int at[4] = {2, 2, 2, 2};
    for (int i = 0; i < rows; ++i) {
        const int s = i % 10 < 7 ? 0 : i % 10 < 8 ? 1 : i % 10 < 9 ? 2 : 3;
        const int r = at[s]++;
        b->Set(s, 1, r, QStringLiteral("B%1").arg(i + 1));
        b->Set(s, 2, r, QStringLiteral("测试商品%1").arg(i + 1));
        b->Set(s, 4, r, QStringLiteral("69%1").arg(1000000 + i));
        b->Set(s, 5, r, QStringLiteral("品牌%1").arg(i % 20));
        b->Set(s, 7, r, QStringLiteral("类别%1").arg(i % 30));
        b->Set(s, 8, r, QStringLiteral("主仓库"));
        b->Set(s, 9, r, i % 4 == 0 && s != 2 ? QStringLiteral("瓶(24:箱)") : QStringLiteral("个"));
        b->Set(s, 10, r, QStringLiteral("热销"));
        int price = 11;
        if (s == 1) {
            b->Set(s, 11, r, QStringLiteral("365"));
            b->Set(s, 12, r, QStringLiteral("30"));
            price = 13;
        } else if (s == 3) {
            b->Set(s, 11, r, QStringLiteral("颜色"));
            b->Set(s, 12, r, QStringLiteral("红，蓝"));
            price = 17;
        }
        b->Set(s, price, r, QStringLiteral("12.50"));
        b->Set(s, price + 1, r, QStringLiteral("11"));
        b->Set(s, price + 4, r, QStringLiteral("8.20"));
    }
    return b;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::atoi(argv[i]));
    if (counts.empty())
        counts = {1000, 10000, 50000};
    for (int rows : counts) {
        LedgerFixture f;
        if (!f.start()) {
            std::fprintf(stderr, "service did not start: %s\n", qPrintable(f.service.error()));
            return 1;
        }
        const auto book = MakeBook(rows);
        masterdata::CmmdtImportReader reader;
        reader.Read(book->wb);
        if (reader.AcceptedRows() != rows || reader.iErrNum != 0) {
            std::fprintf(stderr, "%d rows: %d accepted, %d errors\n", rows, reader.AcceptedRows(),
                         reader.iErrNum);
            return 1;
        }
        QElapsedTimer total;
        total.start();
        const std::string id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        const std::vector<std::string> parts = reader.PayloadParts(1500 * 1024, id);
        double last = 0;
        for (size_t i = 0; i < parts.size(); ++i) {
            QElapsedTimer t;
            t.start();
            Reply r = f.call("Cmmdt_model/saveCmmdtImputAllData", parts[i]);
            // A wait that ran out on the last part: ask, as the wizard does, until it is stored.
            while (i + 1 == parts.size() && r.state == 0 && r.mess.empty()) {
                const Reply s =
                    f.call("Cmmdt_model/getImputState", wire::DumpCompact(Json{{"ImportID", id}}));
                const std::string v = s.val.is_string() ? s.val.get<std::string>() : "";
                if (v.rfind("done:", 0) == 0) {
                    r.state = 1;
                    break;
                }
                if (v != "running")
                    break;
                QThread::msleep(500);
            }
            if (r.state != 1) {
                std::fprintf(stderr, "%d rows: part %zu refused: %s\n", rows, i + 1,
                             r.mess.c_str());
                return 1;
            }
            last = t.nsecsElapsed() / 1e9;
        }
        const double seconds = total.nsecsElapsed() / 1e9;
        store::Db db(f.dbPath);
        store::Stmt q(db, "SELECT COUNT(*) FROM cmmdt WHERE UserCode = ? AND c_ID = c_PID");
        q.bind(1, static_cast<std::int64_t>(f.account));
        const long long stored = q.step() ? q.integer(0) : 0;
        if (stored != rows) {
            std::fprintf(stderr, "%d rows: %lld stored\n", rows, stored);
            return 1;
        }
        // The wizard then synchronises the cache: the service's side of that answer.
        QElapsedTimer sync;
        sync.start();
        const QByteArray synced = f.service.call("updateclient_model/synchrodata",
                                                 R"([{"TableID":"1002","LastDate":""}])", f.part);
        const double syncSeconds = sync.nsecsElapsed() / 1e9;
        std::printf("%6d commodities: %zu parts, %.2f s from upload to answer (last part and "
                    "commit %.2f s; target < 10 s for 10,000); then the commodity table's "
                    "synchronisation answer %.2f s (%.1f MB); service peak %.0f MB, client "
                    "peak %.0f MB\n",
                    rows, parts.size(), seconds, last, syncSeconds, synced.size() / 1048576.0,
                    bench::PeakMb(f.service.pid()), bench::PeakMb());
        std::fflush(stdout);
    }
    return 0;
}
