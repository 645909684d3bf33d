#include "UCacheSync.h"

#include "TParameter.h"
#include "core/gateway/UDataServer.h"
#include "core/login/LoginCache.h"
#include "core/util/SessionHost.h"
#include "core/util/UPublicFun.h"

#include <QApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QProgressDialog>
#include <QSet>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace core {

namespace {

CacheServiceHooks& Hooks() {
    static CacheServiceHooks hooks;
    return hooks;
}

CacheStreamHook& StreamHook() {
    static CacheStreamHook hook;
    return hook;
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

// A large synchronisation frees much more than it keeps; glibc holds freed memory unless asked.
void ReturnFreedMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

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

// One JSON value built from parser events (a row, or a small member of the reply).
class ValueBuilder {
public:
    bool Active() const { return active_; }
    void Begin() {
        root_ = Json();
        stack_.clear();
        active_ = true;
    }
    Json& Root() { return root_; }
    void Key(std::string key) { key_ = std::move(key); }
    // Each returns true when the value is complete.
    bool Scalar(Json v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            active_ = false;
            return true;
        }
        Place(std::move(v));
        return false;
    }
    void Open(Json container) {
        if (stack_.empty()) {
            root_ = std::move(container);
            stack_.push_back(&root_);
        } else {
            stack_.push_back(&Place(std::move(container)));
        }
    }
    bool Close() {
        stack_.pop_back();
        if (!stack_.empty())
            return false;
        active_ = false;
        return true;
    }

private:
    // Only the innermost open container grows, so pointers to the outer ones stay valid.
    Json& Place(Json v) {
        Json& top = *stack_.back();
        if (top.is_array()) {
            top.push_back(std::move(v));
            return top.back();
        }
        Json& slot = top[key_];
        slot = std::move(v);
        return slot;
    }
    Json root_;
    std::vector<Json*> stack_;
    std::string key_;
    bool active_ = false;
};

// Writes the rows of a synchronisation payload while it is parsed: one row is built at a time
// and rows go to the cache in batches, so memory stays bounded whatever the table sizes. Reads
// either the payload object itself or a whole service reply whose val is that object (the
// reply's other members are kept in `rest`).
class PayloadWriter : public nlohmann::json_sax<Json> {
public:
    enum class Input { Payload, Reply };

    PayloadWriter(Input input, TSQLiteDB& db, ApplyState& s)
        : input_(input), db_(db), s_(s), payloadDepth_(input == Input::Payload ? 1 : 2) {}

    Json rest = Json::object(); // the reply's members other than val
    bool valMissing = true;     // no val was read (reply input)
    bool valIsText = false;     // val was a text (a payload sent as JSON text)
    std::string valText;        // that text
    bool payloadNotObject = false;
    bool writeFailed = false;

    // After a complete parse: the last batch out, and every table asked for present.
    bool Finish() {
        if (writeFailed || payloadNotObject)
            return false;
        if (!Flush())
            return false;
        for (const QString& t : s_.tables)
            if (!seen_.contains(t)) {
                s_.error = "no rows for " + t.toStdString();
                return false;
            }
        return true;
    }

    bool null() override { return OnScalar(Json(nullptr)); }
    bool boolean(bool v) override { return OnScalar(Json(v)); }
    bool number_integer(number_integer_t v) override { return OnScalar(Json(v)); }
    bool number_unsigned(number_unsigned_t v) override { return OnScalar(Json(v)); }
    bool number_float(number_float_t v, const string_t&) override { return OnScalar(Json(v)); }
    bool string(string_t& v) override {
        if (!builder_.Active() && input_ == Input::Reply && expectVal_) {
            expectVal_ = false;
            valIsText = true;
            valText = std::move(v);
            return true;
        }
        return OnScalar(Json(std::move(v)));
    }
    bool binary(binary_t&) override { return OnScalar(Json()); }

    bool key(string_t& k) override {
        if (builder_.Active()) {
            builder_.Key(std::move(k));
            return true;
        }
        if (input_ == Input::Reply && depth_ == 1) {
            if (k == "val") {
                expectVal_ = true;
                valMissing = false;
            } else {
                restKey_ = std::move(k);
                target_ = Target::Rest;
                builder_.Begin();
            }
        } else if (depth_ == payloadDepth_) {
            table_ = QString::fromStdString(k);
            wanted_ = s_.tables.contains(table_);
            if (!Flush())
                return false;
            tableName_ = std::move(k);
        }
        return true;
    }

    bool start_object(std::size_t) override {
        if (builder_.Active()) {
            builder_.Open(Json::object());
            return true;
        }
        if (depth_ == 0 || (expectVal_ && depth_ == 1)) {
            expectVal_ = false;
            ++depth_;
            return true;
        }
        // A row, or something in the place of a table's array that is read and dropped.
        target_ = depth_ == payloadDepth_ + 1 && inArray_ && wanted_ ? Target::Row : Target::Drop;
        builder_.Begin();
        builder_.Open(Json::object());
        return true;
    }
    bool end_object() override {
        if (builder_.Active()) {
            if (builder_.Close())
                return Complete();
            return true;
        }
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        if (builder_.Active()) {
            builder_.Open(Json::array());
            return true;
        }
        if (depth_ == payloadDepth_) {
            ++depth_;
            inArray_ = true;
            if (wanted_)
                seen_.insert(table_);
            return true;
        }
        if (depth_ == 0)
            return false; // a reply or payload that is no object
        if (expectVal_) {
            expectVal_ = false;
            payloadNotObject = true;
        }
        target_ = Target::Drop;
        builder_.Begin();
        builder_.Open(Json::array());
        return true;
    }
    bool end_array() override {
        if (builder_.Active()) {
            if (builder_.Close())
                return Complete();
            return true;
        }
        --depth_;
        inArray_ = false;
        return Flush();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    enum class Target { Row, Rest, Drop };

    bool OnScalar(Json v) {
        if (builder_.Active()) {
            if (builder_.Scalar(std::move(v)))
                return Complete();
            return true;
        }
        if (depth_ == 0)
            return false;
        if (expectVal_) {
            expectVal_ = false;
            payloadNotObject = true;
        }
        // A scalar element of a table's array is no row; a scalar in a table's place is not
        // the array asked for (the table is then missing).
        return true;
    }

    bool Complete() {
        switch (target_) {
        case Target::Row:
            batch_.push_back(std::move(builder_.Root()));
            if (batch_.size() >= kBatchRows)
                return Flush();
            return true;
        case Target::Rest:
            rest[restKey_] = std::move(builder_.Root());
            return true;
        case Target::Drop:
            return true;
        }
        return true;
    }

    bool Flush() {
        if (batch_.empty())
            return true;
        const bool ok = db_.InsertOrUpdate_batch(tableName_, batch_);
        s_.written += (long long)batch_.size();
        batch_ = Json::array();
        if (!ok) {
            s_.error = db_.LastError();
            writeFailed = true;
        }
        return ok;
    }

    static constexpr size_t kBatchRows = 2000;
    Input input_;
    TSQLiteDB& db_;
    ApplyState& s_;
    int payloadDepth_;
    int depth_ = 0;
    bool expectVal_ = false;
    bool inArray_ = false;
    bool wanted_ = false;
    QString table_;
    std::string tableName_;
    QSet<QString> seen_;
    Json batch_ = Json::array();
    ValueBuilder builder_;
    Target target_ = Target::Drop;
    std::string restKey_;
};

// Opens the cache, begins the run's transaction and routes the statement log to the day log.
struct SyncTransaction {
    explicit SyncTransaction(ApplyState& s) : s_(s), db(s.path) {
        open = db.IsOpen() && db.StartTransaction();
        if (!open) {
            s.result = SyncResult::WriteFailed;
            s.error = db.LastError();
            return;
        }
        db.SetStatementLog([this](const std::string& line) { log.Line(line); });
    }
    // The deletions, then the commit; rolled back on any failure.
    void End(bool ok, SyncResult failure) {
        if (!open)
            return;
        if (ok) {
            ok = SetLastDateTime(db, s_.usId);
            if (!ok)
                s_.error = db.LastError();
        }
        if (ok) {
            ok = db.PostTransaction();
            if (!ok)
                s_.error = db.LastError();
        }
        if (!ok) {
            db.RollbackTransaction();
            if (s_.result == SyncResult::Ok)
                s_.result = failure;
        }
        open = false;
    }
    ~SyncTransaction() {
        if (open)
            db.RollbackTransaction();
    }

    ApplyState& s_;
    TSQLiteDB db;
    DayLogAppender log;
    bool open = false;
};

// Writes a payload text (one parse, rows written as they are read) inside an open run.
bool WritePayloadText(SyncTransaction& tx, ApplyState& s, const std::string& text) {
    PayloadWriter writer(PayloadWriter::Input::Payload, tx.db, s);
    const bool parsed = Json::sax_parse(text, &writer);
    if (!parsed && !writer.writeFailed) {
        s.result = SyncResult::BadReply;
        return false;
    }
    if (!writer.Finish()) {
        s.result = SyncResult::WriteFailed;
        return false;
    }
    return true;
}

// The payload as a text result of the gateway.
void ApplyPayload(ApplyState& s) {
    SyncTransaction tx(s);
    if (!tx.open)
        return;
    const std::string text = std::move(s.payloadText);
    s.payloadText.clear();
    const bool ok = WritePayloadText(tx, s, text);
    tx.End(ok, SyncResult::WriteFailed);
}

// The whole reply read as it arrives; commits only a complete reply with state > 0.
class SyncReplyReader : public ReplyStreamReader {
public:
    explicit SyncReplyReader(ApplyState& s) : s_(s) {}
    wire::ReplyFacts Read(std::istream& in, const std::function<bool()>& cutOff) override {
        SyncTransaction tx(s_);
        if (!tx.open) {
            // Nothing can be written: the reply is still read for its state and message.
            Json reply = Json::parse(in, nullptr, false);
            return reply.is_discarded() ? wire::ReplyFacts{} : wire::FactsOfReply(reply);
        }
        PayloadWriter writer(PayloadWriter::Input::Reply, tx.db, s_);
        const bool parsed = Json::sax_parse(in, &writer);
        if (!parsed || cutOff()) {
            s_.result = writer.writeFailed ? SyncResult::WriteFailed : SyncResult::BadReply;
            return {};
        }
        wire::ReplyFacts facts = wire::FactsOfReply(writer.rest);
        bool ok = facts.state > 0;
        if (ok && writer.valIsText) {
            ok = WritePayloadText(tx, s_, writer.valText);
        } else if (ok && (writer.valMissing || writer.payloadNotObject)) {
            s_.result = SyncResult::BadReply;
            ok = false;
        } else if (ok && !writer.Finish()) {
            s_.result = SyncResult::WriteFailed;
            ok = false;
        }
        if (facts.state > 0)
            tx.End(ok, SyncResult::WriteFailed);
        return facts;
    }

private:
    ApplyState& s_;
};

} // namespace

void SetCacheServiceHooks(CacheServiceHooks hooks) {
    Hooks() = std::move(hooks);
    StreamHook() = {};
}

void SetCacheStreamHook(CacheStreamHook hook) {
    StreamHook() = std::move(hook);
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

namespace {

// How many synchronisations of each table code have finished: a nested event loop (or another
// thread) can run one while another is under way.
std::mutex g_finishedMutex;
QHash<QString, unsigned> g_finishedByCode;

unsigned FinishedCount(const QStringList& codes) {
    std::lock_guard<std::mutex> lock(g_finishedMutex);
    unsigned n = 0;
    for (const QString& c : codes)
        n += g_finishedByCode.value(c);
    return n;
}

void MarkFinished(const QStringList& codes) {
    std::lock_guard<std::mutex> lock(g_finishedMutex);
    for (const QString& c : codes)
        ++g_finishedByCode[c];
}

SyncResult SyncOnce(const QString& codeList, bool showProgress) {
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
    QStringList tables;
    for (const QString& code : codes) {
        const QString n = TParameter::TableIdToName(code);
        if (!n.isEmpty() && !tables.contains(n))
            tables << n;
    }
    auto state = std::make_shared<ApplyState>();
    state->tables = tables;
    state->usId = usId;
    state->path = path;
    const auto& hooks = Hooks();
    const std::string op = "updateclient_model/synchrodata";

    if (const auto& stream = StreamHook()) {
        // The reply is read while it arrives and its rows written as they are read.
        SyncReplyReader reader(*state);
        const bool ok = stream(op, stamps.dump(), reader, false, showProgress);
        ReturnFreedMemory();
        if (!ok)
            return SyncResult::CallFailed;
        return state->result;
    }

    if (!hooks.call || !hooks.call(op, stamps.dump(), state->payloadText, false, showProgress))
        return SyncResult::CallFailed;

    std::unique_ptr<QProgressDialog> progress;
    if (showProgress && qobject_cast<QApplication*>(QCoreApplication::instance())) {
        progress = std::make_unique<QProgressDialog>(QStringLiteral("正在同步数据..."), QString(),
                                                     0, 0, SessionHost().MainWindow());
        progress->setObjectName(QStringLiteral("SyncProgress"));
        progress->setWindowModality(Qt::ApplicationModal);
        progress->setMinimumDuration(300);
        progress->setValue(0);
    }
    RunOffMainThread(
        [state] { ApplyPayload(*state); }, progress ? std::function<void()>([&progress, state] {
            progress->setLabelText(QStringLiteral("正在同步数据... %1").arg(state->written.load()));
        })
                                                    : std::function<void()>());
    ReturnFreedMemory();
    return state->result;
}

} // namespace

SyncResult UpdateToClientResult(const QString& codeList, bool showProgress) {
    // Every synchronisation reads the deletion log too; only the data tables can be overwritten.
    QStringList codes = SyncCodeList(codeList);
    codes.removeAll(QStringLiteral("1048"));
    const unsigned before = FinishedCount(codes);
    SyncResult result = SyncOnce(codeList, showProgress);
    const bool overlapped = FinishedCount(codes) != before;
    MarkFinished(codes);
    // Another synchronisation of these tables finished while this one ran (a click inside its
    // progress loop): this one's older rows may have overwritten that one's newer ones, so ask
    // once more for what changed since.
    if (overlapped && result == SyncResult::Ok)
        result = SyncOnce(codeList, false);
    return result;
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
