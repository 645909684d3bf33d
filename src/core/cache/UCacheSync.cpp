#include "UCacheSync.h"

#include "TParameter.h"
#include "core/login/LoginCache.h"
#include "core/util/SessionHost.h"
#include "core/util/UPublicFun.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QProgressDialog>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>

namespace core {

namespace {

CacheServiceHooks& Hooks() {
    static CacheServiceHooks hooks;
    return hooks;
}

// One day-log line per written row, in the line form of WriteDayLog. The file stays open for the
// run and lines are buffered, so a large synchronisation neither reopens the file nor writes it
// per row; the buffer goes out when it grows large and when the run ends.
class DayLogAppender {
public:
    DayLogAppender() : file_(DayLogPath(QDate::currentDate())) {
        file_.open(QIODevice::WriteOnly | QIODevice::Append);
    }
    ~DayLogAppender() { Flush(); }
    DayLogAppender(const DayLogAppender&) = delete;
    DayLogAppender& operator=(const DayLogAppender&) = delete;

    void Line(const std::string& text) {
        if (!file_.isOpen())
            return;
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        if (now != stampSecs_) {
            stampSecs_ = now;
            stamp_ = DayLogStamp(QDateTime::fromSecsSinceEpoch(now));
        }
        AppendDayLogText(buffer_, stamp_);
        AppendDayLogText(buffer_, QString::fromUtf8(text.data(), qsizetype(text.size())));
        AppendDayLogText(buffer_, QStringLiteral("\r\n"));
        if (buffer_.size() >= kFlushBytes)
            Flush();
    }
    void Flush() {
        if (file_.isOpen() && !buffer_.isEmpty())
            file_.write(buffer_);
        buffer_.clear();
    }

private:
    static constexpr qsizetype kFlushBytes = 1 << 20;
    QFile file_;
    QByteArray buffer_;
    QString stamp_;
    qint64 stampSecs_ = -1;
};

bool HasColumn(TSQLiteDB& db, const std::string& table, const std::string& column) {
    for (const auto& [name, type] : db.Columns(table))
        if (name == column)
            return true;
    return false;
}

std::string Quoted(const std::string& name) {
    return "\"" + name + "\"";
}

// Runs work on a worker thread while the calling thread keeps processing events; without an
// event loop (no application object) the work runs in place.
template <typename F> void RunOffMainThread(F work, const std::function<void()>& tick) {
    if (!QCoreApplication::instance() ||
        QThread::currentThread() != QCoreApplication::instance()->thread()) {
        work();
        return;
    }
    QEventLoop loop;
    std::unique_ptr<QThread> worker(QThread::create(std::move(work)));
    QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QTimer timer;
    if (tick) {
        QObject::connect(&timer, &QTimer::timeout, tick);
        timer.start(100);
    }
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
}

struct ApplyState {
    std::string payloadText;
    QStringList tables;
    std::string usId;
    QString path;
    std::atomic<long long> written{0};
    std::atomic<long long> total{0};
    SyncResult result = SyncResult::Ok;
    std::string error;
};

// Parses the payload and writes it with the deletions in one transaction on its own connection.
void ApplyPayload(ApplyState& s) {
    Json payload = Json::parse(s.payloadText, nullptr, false);
    s.payloadText.clear();
    if (payload.is_discarded()) {
        s.result = SyncResult::BadReply;
        return;
    }
    for (const QString& t : s.tables) {
        auto it = payload.is_object() ? payload.find(t.toStdString()) : payload.end();
        if (it != payload.end() && it->is_array())
            s.total += (long long)it->size();
    }
    TSQLiteDB db(s.path);
    if (!db.IsOpen() || !db.StartTransaction()) {
        s.result = SyncResult::WriteFailed;
        s.error = db.LastError();
        return;
    }
    DayLogAppender log;
    db.SetStatementLog([&log](const std::string& line) { log.Line(line); });
    bool ok = payload.is_object();
    for (const QString& t : s.tables) {
        if (!ok)
            break;
        const std::string name = t.toStdString();
        auto it = payload.find(name);
        // A table missing from the reply means the reply is not what was asked for.
        if (it == payload.end() || !it->is_array()) {
            ok = false;
            s.error = "no rows for " + name;
            break;
        }
        Json& rows = *it;
        const size_t chunk = 2000;
        for (size_t i = 0; ok && i < rows.size(); i += chunk) {
            // The payload is ours: rows move into the chunk rather than being copied.
            Json part = Json::array();
            for (size_t j = i; j < rows.size() && j < i + chunk; ++j)
                part.push_back(std::move(rows[j]));
            ok = db.InsertOrUpdate_batch(name, part);
            if (!ok)
                s.error = db.LastError();
            s.written += (long long)part.size();
        }
    }
    if (ok) {
        ok = SetLastDateTime(db, s.usId);
        if (!ok)
            s.error = db.LastError();
    }
    if (ok) {
        ok = db.PostTransaction();
        if (!ok)
            s.error = db.LastError();
    }
    if (!ok) {
        db.RollbackTransaction();
        s.result = SyncResult::WriteFailed;
    }
}

} // namespace

void SetCacheServiceHooks(CacheServiceHooks hooks) {
    Hooks() = std::move(hooks);
}

const CacheServiceHooks& GetCacheServiceHooks() {
    return Hooks();
}

std::string CurrentAccountId() {
    return SessionHost().GetUserDataStr("M", "US_ID");
}

QStringList GetTabelName(const QString& TabelIDs) {
    QStringList names;
    for (const QString& code : SyncCodeList(TabelIDs)) {
        const QString n = TParameter::TableIdToName(code);
        if (!n.isEmpty())
            names << n;
    }
    return names;
}

Json GetLastDateTime(TSQLiteDB& db, const QStringList& codes, const std::string& usId) {
    Json stamps = Json::array();
    for (const QString& code : codes) {
        const std::string table = TParameter::TableIdToName(code).toStdString();
        std::string last;
        if (!table.empty()) {
            Json rows = IsSharedTableCode(code)
                            ? db.getQry("SELECT MAX(UpdateDate) AS d FROM " + Quoted(table))
                            : db.getQry("SELECT MAX(UpdateDate) AS d FROM " + Quoted(table) +
                                            " WHERE UserCode = ?",
                                        Json::array({usId}));
            if (!rows.empty() && rows[0].contains("d") && rows[0]["d"].is_string())
                last = rows[0]["d"].get<std::string>();
        }
        stamps.push_back({{"TableID", code.toStdString()}, {"LastDate", last}});
    }
    return stamps;
}

bool SetLastDateTime(TSQLiteDB& db, const std::string& usId) {
    Json log = db.getQry("SELECT DEL_ID, DEL_ReCode, DEL_Key, DEL_DelID FROM t_delrowlog "
                         "WHERE UserCode = ? ORDER BY DEL_ID",
                         Json::array({usId}));
    auto text = [](const Json& v) {
        if (v.is_string())
            return v.get<std::string>();
        if (v.is_null())
            return std::string();
        return v.dump();
    };
    long long maxId = 0;
    for (const Json& row : log) {
        maxId = std::max(maxId, (long long)std::atoll(text(row.value("DEL_ID", Json(""))).c_str()));
        const std::string table =
            TParameter::TableIdToName(
                QString::fromStdString(text(row.value("DEL_ReCode", Json("")))))
                .toStdString();
        const std::string key = text(row.value("DEL_Key", Json("")));
        const std::string value = text(row.value("DEL_DelID", Json("")));
        if (table.empty() || key.empty() || value.empty() || !HasColumn(db, table, key))
            continue;
        // Shared tables have no owner column: their rows are matched by the key alone.
        const bool owned = HasColumn(db, table, "UserCode");
        const bool ok =
            owned ? db.deleteData(table, SqlFilter(Quoted(key) + " = ? AND UserCode = ?",
                                                   Json::array({value, usId})))
                  : db.deleteData(table, SqlFilter(Quoted(key) + " = ?", Json::array({value})));
        if (!ok)
            return false;
    }
    if (maxId > 0)
        return db.deleteData("t_delrowlog",
                             SqlFilter("UserCode = ? AND DEL_ID < ?", Json::array({usId, maxId})));
    return true;
}

bool PurgeOtherUsers(TSQLiteDB& db, const std::string& usId) {
    for (const QString& code : PurgeCodes()) {
        const std::string table = TParameter::TableIdToName(code).toStdString();
        if (table.empty() || !HasColumn(db, table, "UserCode"))
            continue;
        if (!db.deleteData(table, SqlFilter("UserCode <> ?", Json::array({usId}))))
            return false;
    }
    return true;
}

SyncResult UpdateToClientResult(const QString& codeList, bool showProgress) {
    const QStringList codes = SyncCodeList(codeList);
    const std::string usId = CurrentAccountId();
    const QString path = LocalCachePath();
    Json stamps;
    {
        TSQLiteDB db(path);
        if (!db.IsOpen())
            return SyncResult::NoCache;
        if (!PurgeOtherUsers(db, usId))
            return SyncResult::PurgeFailed;
        stamps = GetLastDateTime(db, codes, usId);
    }
    auto state = std::make_shared<ApplyState>();
    const auto& hooks = Hooks();
    if (!hooks.call || !hooks.call("updateclient_model/synchrodata", stamps.dump(),
                                   state->payloadText, false, showProgress))
        return SyncResult::CallFailed;

    QStringList tables;
    for (const QString& code : codes) {
        const QString n = TParameter::TableIdToName(code);
        if (!n.isEmpty() && !tables.contains(n))
            tables << n;
    }
    state->tables = tables;
    state->usId = usId;
    state->path = path;

    std::unique_ptr<QProgressDialog> progress;
    if (showProgress && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        progress = std::make_unique<QProgressDialog>(QStringLiteral("正在同步数据..."), QString(),
                                                     0, 100, SessionHost().MainWindow());
        progress->setObjectName(QStringLiteral("SyncProgress"));
        progress->setWindowModality(Qt::ApplicationModal);
        progress->setMinimumDuration(300);
        progress->setValue(0);
    }
    RunOffMainThread([state] { ApplyPayload(*state); },
                     progress ? std::function<void()>([&progress, state] {
                         if (state->total > 0)
                             progress->setValue(int(100 * state->written.load() / state->total));
                     })
                              : std::function<void()>());
    return state->result;
}

bool UpdateToClient(const QString& codeList, bool showProgress) {
    return UpdateToClientResult(codeList, showProgress) == SyncResult::Ok;
}

bool SyncTables(const QString& codeList) {
    return UpdateToClient(codeList, true);
}

bool UpdateAllToClient() {
    const auto& hooks = Hooks();
    if (!hooks.probe || !hooks.probe())
        return false;
    return UpdateToClient(QStringLiteral("all"), true);
}

bool RefreshUserList(const QString& phone) {
    if (phone.trimmed().isEmpty())
        return false;
    const auto& hooks = Hooks();
    std::string result;
    if (!hooks.call ||
        !hooks.call("userperm_model/getPhCodeToUserList", phone.toStdString(), result, true, true))
        return false;
    Json rows = Json::parse(result, nullptr, false);
    if (rows.is_discarded() || !rows.is_array())
        return false;
    TSQLiteDB db(LocalCachePath());
    return ReplaceCachedUsers(db, phone.trimmed(), rows);
}

} // namespace core
