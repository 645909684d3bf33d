#pragma once
// A running quillo-service with one account, a few commodities and warehouses, and helpers
// that save and read documents over HTTP as the client does.
#include "../common/ServiceProcess.h"
#include "store/CacheStore.h"
#include "store/Db.h"
#include "wire/Json.h"

#include <QtTest>

#include <string>
#include <vector>

using wire::Json;

// A reply cell as the tests compare it: numbers without trailing zeros and 0 as empty, texts as
// they are, missing keys empty.
inline QString ReplyCell(const Json& row, const std::string& key) {
    if (!row.is_object() || !row.contains(key))
        return {};
    const Json& v = row[key];
    if (v.is_number()) {
        const double d = v.get<double>();
        return d == 0 ? QString()
                      : QString::number(d, 'f', 4).remove(QRegularExpression("\\.?0+$"));
    }
    return QString::fromStdString(wire::ValueText(v));
}

// Every expected row "k=v;k=v" against the reply rows in order; empty when they match.
inline QString RowsMismatch(const Json& rows, const QStringList& expected) {
    if (!rows.is_array())
        return "reply is not an array";
    if (rows.size() != size_t(expected.size()))
        return QString("rows: %1, expected %2: %3")
            .arg(rows.size())
            .arg(expected.size())
            .arg(QString::fromStdString(rows.dump()));
    for (int i = 0; i < expected.size(); ++i)
        for (const QString& pair : expected[i].split(';', Qt::SkipEmptyParts)) {
            const QString key = pair.section('=', 0, 0), want = pair.section('=', 1);
            const QString got = ReplyCell(rows[i], key.toStdString());
            if (got != want)
                return QString("row %1 %2: got '%3', expected '%4'").arg(i).arg(key, got, want);
        }
    return {};
}

struct Reply {
    int state = 0;
    std::string mess;
    Json val;
};

class LedgerFixture {
public:
    ServiceProcess service;
    qint64 account = 0;
    std::string part;
    std::string dbPath;

    bool start() {
        if (!service.start())
            return false;
        account = service.addAccount("13900000001", "测试商店", "老板", "boss");
        if (account == 0)
            return false;
        part = ServiceProcess::loggedInPart("老板", "boss", account);
        dbPath = (service.dataDir() + "/quillo.db").toStdString();
        return true;
    }

    // Adds a master-data row of the account; returns its id.
    qint64 put(int table, const Json& row) {
        store::Db db(dbPath);
        return std::stoll(store::UpsertCacheRow(db.handle(), account, table, row));
    }
    qint64 commodity(const std::string& name, int imei = 0, int shelf = 0) {
        return put(1002, {{"c_Name", name},
                          {"c_isIMEI", imei},
                          {"c_isShel", shelf},
                          {"c_Units", "个"},
                          {"c_UnitsBase", "个"}});
    }
    qint64 depot(const std::string& name) {
        return put(1005, {{"d_dname", name}, {"d_dstate", 1}});
    }
    qint64 partner(const std::string& name) { return put(1021, {{"CU_Name", name}}); }

    static Reply parse(const QByteArray& body) {
        Reply r;
        wire::ParseResult p = wire::ParseLenient(body.toStdString());
        if (!p.ok || !p.value.is_object())
            return r;
        r.state = p.value.value("state", 0);
        r.mess = p.value.value("mess", std::string());
        if (p.value.contains("val")) {
            r.val = p.value["val"];
            if (r.val.is_string()) {
                wire::ParseResult inner = wire::ParseLenient(r.val.get<std::string>());
                if (inner.ok && (inner.value.is_object() || inner.value.is_array()))
                    r.val = inner.value;
            }
        }
        return r;
    }

    Reply call(const std::string& op, const std::string& args) {
        return parse(service.call(op, args, part));
    }

    struct Line {
        qint64 commodity;
        qint64 depot;
        double qty;
        double amount;
        std::string codes; // serials or batch number
        std::string prod;  // production date
        qint64 id = 0;     // stored line id
        qint64 orderLine = 0;
    };

    static Json stockPayload(int kind, qint64 id, const std::string& date, qint64 partner,
                             const std::vector<Line>& lines, bool audit = false,
                             const std::string& code = {}, qint64 orderId = 0, double deposit = 0,
                             double paym = 0) {
        Json head = {{"SR_ReCode", std::to_string(kind)},
                     {"SR_ID", id},
                     {"SR_Code", code},
                     {"SR_OderID", orderId},
                     {"SR_SuppID", partner},
                     {"SR_SuppNm", "伙伴"},
                     {"SR_Date", date},
                     {"SR_DepotID", 0},
                     {"SR_State", "进货入库"},
                     {"SR_Disj", 0},
                     {"SR_Fre", 0},
                     {"SR_Deposit", deposit},
                     {"SR_Paym", paym},
                     {"SR_Account", paym > 0 ? "1 现金" : ""},
                     {"SR_Auditing", audit ? 1 : 0}};
        Json sub = Json::array();
        for (const Line& l : lines)
            sub.push_back({{"SRE_CmID", l.commodity},
                           {"SRE_CDeptcd", l.depot},
                           {"SRE_Qty", l.qty},
                           {"SRE_Price", l.qty ? l.amount / l.qty : 0},
                           {"SRE_Amount", l.amount},
                           {"SRE_Fre", 0},
                           {"SRE_CostQty", l.qty},
                           {"SRE_IMEI", l.codes},
                           {"SRE_ShSDate", l.prod.empty() ? "1900-01-01" : l.prod},
                           {"SRE_ID", l.id},
                           {"SRE_OEID", l.orderLine},
                           {"SRE_OEReCode", l.orderLine ? 10001 : 0},
                           // Stale values a copy might send: never trusted.
                           {"SRE_Old_Qty", "999"},
                           {"SRE_Old_CID", "1"}});
        return {{"MainData", head}, {"SubData", sub}, {"IsAuditing", audit}};
    }

    Reply saveStock(const Json& payload) {
        return call("Storage_model/saveUpAllData", wire::DumpCompact(payload));
    }
    // Saves and returns the document id (0 on failure, with the message in *mess).
    qint64 stock(int kind, const std::string& date, const std::vector<Line>& lines,
                 std::string* mess = nullptr, qint64 id = 0, bool audit = false) {
        const Reply r = saveStock(stockPayload(kind, id, date, 0, lines, audit));
        if (mess)
            *mess = r.mess;
        return r.state == 1 && r.val.is_object() ? r.val.value("SR_ID", 0LL) : 0;
    }

    Reply readStock(qint64 id) { return call("Storage_model/readSRDataE", std::to_string(id)); }
    Reply undo(qint64 id, bool del) {
        return call("Storage_model/saveUnUpAllData",
                    wire::DumpCompact(Json{{"SRID", std::to_string(id)}, {"ISDelete", del}}));
    }

    // Stock quantity and value of a commodity in a warehouse, read from the store.
    std::pair<long long, long long> stockOf(qint64 c, qint64 d) {
        store::Db db(dbPath);
        store::Stmt q(db, "SELECT qty, value FROM ledger_stock WHERE account_id = ? AND "
                          "commodity_id = ? AND depot_id = ?");
        q.bind(1, static_cast<std::int64_t>(account)).bind(2, static_cast<std::int64_t>(c));
        q.bind(3, static_cast<std::int64_t>(d));
        return q.step() ? std::make_pair((long long)q.integer(0), (long long)q.integer(1))
                        : std::make_pair(0LL, 0LL);
    }
    // The cost of the first line of a stock document as the reply shows it (cents).
    long long lineCost(qint64 doc) {
        const Reply r = readStock(doc);
        if (!r.val.is_object() || r.val["SubData"].empty())
            return -1;
        return std::llround(r.val["SubData"][0].value("SRE_CostAmount", 0.0) * 100);
    }
};
