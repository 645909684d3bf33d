// Offsets through the service: advances against receivables, debts handed to another partner,
// the refusals, what an offset locks, and an offset racing a receipt for the same money.
#include "LedgerFixture.h"
#include "store/ledger/Ledger.h"
#include "wire/Envelope.h"
#include "wire/Scrambler.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace {

using store::ledger::BalanceKind;
constexpr long long kS = 10000;

// One amount of an offset list: the open item, its kind code, the amount as sent.
struct Hx {
    qint64 item;
    std::string reCode;
    Json amount;
};

std::string AmountList(const std::vector<Hx>& rows) {
    std::string out;
    for (const Hx& h : rows) {
        const std::string id = std::to_string(h.item);
        const Json o = {{"ReCode_" + id, h.reCode}, {"HXJE_" + id, h.amount}};
        out += (out.empty() ? "" : ",") + wire::DumpCompact(o);
    }
    return out;
}

std::string IdList(const std::vector<Hx>& rows) {
    std::string out;
    for (const Hx& h : rows)
        out += (out.empty() ? "" : ",") + std::to_string(h.item);
    return out;
}

const char* const kTexts[] = {"预收冲应收", "预付冲应付", "应收冲应付",
                              "应付冲应收", "应收转应收", "应付转应付"};

Json WriteOffPayload(int typeIdx, qint64 id, qint64 a, qint64 b, const std::vector<Hx>& upper,
                     const std::vector<Hx>& lower, bool audit = false) {
    const int reCode = typeIdx == 4 ? 10029 : typeIdx == 5 ? 10028 : 10026;
    Json head = {{"W_ReCode", reCode},
                 {"W_ID", id},
                 {"W_Code", ""},
                 {"W_CustID_L", a},
                 {"W_CustID_R", b},
                 {"W_TypeIdx", typeIdx},
                 {"W_TypeTxt", kTexts[typeIdx]},
                 {"W_Auditing", audit},
                 {"W_Date", "2026-12-21"},
                 {"W_Node", "冲抵"},
                 {"W_IDs_L", IdList(upper)},
                 {"W_IDs_R", IdList(lower)},
                 {"W_HXList_L", AmountList(upper)},
                 {"W_HXList_R", AmountList(lower)},
                 // Totals a client sends are not trusted.
                 {"W_Amount", 12345}};
    return {{"MainData", head}, {"IsAuditing", audit}};
}

} // namespace

class TestWriteOff : public QObject {
    Q_OBJECT
    LedgerFixture f;
    qint64 depot = 0, goods = 0;

    qint64 stockDoc(int kind, qint64 partner, double amount) {
        const Reply r = f.saveStock(LedgerFixture::stockPayload(kind, 0, "2026-12-19", partner,
                                                                {{goods, depot, 1, amount}}));
        return r.state == 1 ? r.val.value("SR_ID", 0LL) : 0;
    }
    // A receipt (or payment) of money without write-offs: all of it becomes an advance.
    qint64 advance(int kind, qint64 partner, double amount) {
        Json head = {{"F_ReCode", std::to_string(kind)},
                     {"F_ID", 0},
                     {"F_code", ""},
                     {"F_date", "2026-12-20"},
                     {"F_HXList", ""},
                     {"F_SRIDList", ""},
                     {"F_CustID", partner},
                     {"F_StaffID", 0},
                     {"F_Disj", 0},
                     {"F_Node", ""},
                     {"F_Auditing", 0}};
        Json sub = Json::array({{{"FE_Account", "1 现金"},
                                 {"FE_Amount", amount},
                                 {"FE_ReCode", kind},
                                 {"FE_ID", 0},
                                 {"DEL", ""}}});
        const Reply r = f.call("finance_model/insertFnncM",
                               wire::DumpCompact(Json{{"MainData", head}, {"SubData", sub}}));
        return r.state == 1 ? r.val["MainData"].value("F_ID", 0LL) : 0;
    }
    Reply save(const Json& p) {
        return f.call("financehx_model/SaveWriteOffData", wire::DumpCompact(p));
    }
    Json tips(qint64 a, qint64 b, int typeIdx) {
        const Json q = {{"CUID_A", a}, {"CUID_B", b}, {"TypeIdx", typeIdx}, {"isAB", true}};
        const Reply r = f.call("financehx_r_model/GetCustFinanceTipHXData", wire::DumpCompact(q));
        return r.state == 1 ? r.val : Json();
    }
    // 未核销金额 in cents of an item in a list of the offset query, -1 when it is not listed.
    static long long openIn(const Json& rows, qint64 item) {
        if (rows.is_array())
            for (const Json& row : rows)
                if (row.value("SRID", 0LL) == item)
                    return std::llround(row.value("未核销金额", 0.0) * 100);
        return -1;
    }
    long long balance(qint64 partner, BalanceKind k) {
        store::Db db(f.dbPath);
        return store::ledger::PartnerBalance(db, f.account, partner, k);
    }

private slots:
    void initTestCase() {
        QVERIFY2(f.start(), qPrintable(f.service.error()));
        depot = f.depot("主仓");
        goods = f.commodity("货品");
        QVERIFY(stockDoc(10002, f.partner("进货商"), 100000));
    }

    // The day of a shop: advances against a receivable, part of it handed to another customer,
    // a transfer beyond what is open refused, and deletes that give everything back.
    void advancesAgainstReceivableAndTransfer() {
        const qint64 c1 = f.partner("客户甲"), c2 = f.partner("客户乙");
        const qint64 sale = stockDoc(10005, c1, 100);
        const qint64 a10 = advance(10012, c1, 10), a20 = advance(10012, c1, 20);
        QVERIFY(sale && a10 && a20);
        Json t = tips(c1, 0, 0);
        QCOMPARE(openIn(t["TopData"], a10), 1000LL);
        QCOMPARE(openIn(t["TopData"], a20), 2000LL);
        QCOMPARE(openIn(t["MData"], sale), 10000LL);
        QCOMPARE(t["MData"][0].value("ReCode", std::string()), std::string("10005"));
        QCOMPARE(t["MData"][0].value("业务类型", std::string()), std::string("销售出库"));

        // Binary fractions add up in cents: 0.1 + 0.2 style amounts are taken at their decimals.
        const Reply r = save(WriteOffPayload(0, 0, c1, 0, {{a10, "10012", 10}, {a20, "10012", 20}},
                                             {{sale, "10005", 30}}));
        QVERIFY2(r.state == 1, r.mess.c_str());
        const qint64 off = r.val.value("W_ID", 0LL);
        QVERIFY(off > 0);
        QCOMPARE(r.val.value("W_IsAccounting", 0), 1);
        QCOMPARE(r.val.value("W_Auditing", -1), 0);
        QCOMPARE(r.val.value("W_ReCode", 0), 10026);
        QCOMPARE(r.val.value("W_Amount", 0.0), 30.0);
        QVERIFY(r.val.value("W_Code", std::string()).rfind("HX", 0) == 0);
        QCOMPARE(r.val.value("W_CustNM_L", std::string()), std::string("客户甲"));
        // The amount lists come back as one merged object each.
        const Json upper = wire::ParseLenient(r.val.value("W_HXList_L", std::string())).value;
        QVERIFY(upper.is_object());
        QCOMPARE(upper.value("HXJE_" + std::to_string(a20), 0.0), 20.0);
        QCOMPARE(upper.value("ReCode_" + std::to_string(a10), std::string()), std::string("10012"));
        QCOMPARE(r.val["TopData"].size(), size_t(2));
        QCOMPARE(r.val["MData"].size(), size_t(1));
        t = tips(c1, 0, 0);
        QCOMPARE(openIn(t["MData"], sale), 7000LL);
        QCOMPARE(openIn(t["TopData"], a10), -1LL); // used up, no longer listed
        QCOMPARE(balance(c1, BalanceKind::Receivable), 70 * kS);

        // 应收转应收 of 40 to the second customer.
        const Reply tr = save(WriteOffPayload(4, 0, c1, c2, {{sale, "10005", 40}}, {}));
        QVERIFY2(tr.state == 1, tr.mess.c_str());
        const qint64 transfer = tr.val.value("W_ID", 0LL);
        QCOMPARE(tr.val.value("W_ReCode", 0), 10029);
        QCOMPARE(tr.val.value("W_HXList_R", std::string("x")), std::string());
        QCOMPARE(openIn(tips(c1, 0, 0)["MData"], sale), 3000LL);
        QCOMPARE(balance(c2, BalanceKind::Receivable), 40 * kS);
        // The second customer's receipts and offsets see the handed-over debt.
        const Json c2Items = tips(c2, 0, 0)["MData"];
        QCOMPARE(openIn(c2Items, transfer), 4000LL);
        QCOMPARE(c2Items[0].value("业务类型", std::string()), std::string("应收转入"));
        QCOMPARE(c2Items[0].value("ReCode", std::string()), std::string("10029"));
        // The receipt screen lists it among the customer's open documents.
        const Json cf = f.call("Storage_model/CustFinance",
                               wire::DumpCompact(Json{{"CU_ID", std::to_string(c2)},
                                                      {"ReCode", "10005,10006"},
                                                      {"CReCode", "10049"}}))
                            .val;
        QCOMPARE(cf.size(), size_t(1));
        QCOMPARE(cf[0].value("CF_ID", 0LL), transfer);
        QCOMPARE(cf[0].value("业务类型", std::string()), std::string("应收转入"));

        // 50 more than the 30 open is refused, nothing booked.
        const long long docs = f.documentCount();
        const Reply over = save(WriteOffPayload(4, 0, c1, c2, {{sale, "10005", 50}}, {}));
        QCOMPARE(over.state, 0);
        QVERIFY2(QString::fromStdString(over.mess).contains("超过了未核销金额"), over.mess.c_str());
        QCOMPARE(f.documentCount(), docs);

        // The stock document and the receipts an offset uses stay as they are.
        QCOMPARE(f.undo(sale, true).state, 0);
        QCOMPARE(f.undo(sale, false).state, 0);
        QCOMPARE(f.call("finance_model/DelFnnc", std::to_string(a10)).state, 0);
        QCOMPARE(f.call("finance_model/UnAuditingFnnc", std::to_string(a20)).state, 0);

        // Deleting the first offset: 60 open and both advances back.
        const Reply del = f.call("financehx_model/DelWriteOff", std::to_string(off));
        QVERIFY2(del.state == 1, del.mess.c_str());
        t = tips(c1, 0, 0);
        QCOMPARE(openIn(t["MData"], sale), 6000LL);
        QCOMPARE(openIn(t["TopData"], a10), 1000LL);
        QCOMPARE(openIn(t["TopData"], a20), 2000LL);
        QVERIFY(f.call("financehx_r_model/GetCustFinanceTipHXDataRow", std::to_string(off))
                    .val.is_null());

        // Once the second customer pays part of the handed-over debt, the transfer stays.
        Json head = {
            {"F_ReCode", "10012"},
            {"F_ID", 0},
            {"F_date", "2026-12-22"},
            {"F_CustID", c2},
            {"F_StaffID", 0},
            {"F_Disj", 0},
            {"F_Auditing", 0},
            {"F_HXList", wire::DumpCompact(Json{{"FEID_" + std::to_string(transfer), "5"}})}};
        Json sub =
            Json::array({{{"FE_Account", "1 现金"}, {"FE_Amount", 5}, {"FE_ReCode", 10012}}});
        const Reply paid = f.call("finance_model/insertFnncM",
                                  wire::DumpCompact(Json{{"MainData", head}, {"SubData", sub}}));
        QVERIFY2(paid.state == 1, paid.mess.c_str());
        QCOMPARE(f.call("financehx_model/DelWriteOff", std::to_string(transfer)).state, 0);
        const qint64 receipt = paid.val["MainData"].value("F_ID", 0LL);
        QCOMPARE(f.call("finance_model/DelFnnc", std::to_string(receipt)).state, 1);
        QCOMPARE(f.call("financehx_model/DelWriteOff", std::to_string(transfer)).state, 1);
        QCOMPARE(balance(c2, BalanceKind::Receivable), 0LL);
        QCOMPARE(openIn(tips(c1, 0, 0)["MData"], sale), 10000LL);
    }

    void refusals_data() {
        QTest::addColumn<int>("typeIdx");
        QTest::addColumn<QString>("upper"); // amounts on the advance (a) or the sale (s)
        QTest::addColumn<QString>("lower");
        QTest::addColumn<bool>("otherPartner"); // the lower item belongs to another customer
        QTest::addColumn<QString>("message");
        QTest::newRow("above the open amount") << 0 << "a:30.01"
                                               << "s:30.01" << false << "超过了未核销金额";
        QTest::newRow("totals apart by a cent") << 0 << "a:30"
                                                << "s:29.99" << false << "上下核销金额必须相等";
        QTest::newRow("another partner's item") << 0 << "a:10"
                                                << "s:10" << true << "请刷新后重试";
        QTest::newRow("lower list in a transfer") << 4 << "s:10"
                                                  << "s:10" << false << "不能有下表核销数据";
        QTest::newRow("zero amount") << 0 << "a:0"
                                     << "s:0" << false << "必须大于零";
        QTest::newRow("nothing in the lower list") << 0 << "a:10"
                                                   << "" << false << "请选择填写下表核销数据";
        QTest::newRow("an advance on the debit side") << 0 << "a:10"
                                                      << "a:10" << false << "请刷新后重试";
    }

    void refusals() {
        QFETCH(int, typeIdx);
        QFETCH(QString, upper);
        QFETCH(QString, lower);
        QFETCH(bool, otherPartner);
        QFETCH(QString, message);
        const std::string tag = QTest::currentDataTag();
        const qint64 c = f.partner("拒绝客户" + tag), other = f.partner("另一客户" + tag);
        const qint64 sale = stockDoc(10005, c, 100);
        const qint64 otherSale = stockDoc(10005, other, 100);
        const qint64 adv = advance(10012, c, 30);
        QVERIFY(sale && otherSale && adv);
        const auto list = [&](const QString& text, bool lowerSide) {
            std::vector<Hx> out;
            if (text.isEmpty())
                return out;
            const bool isAdvance = text.startsWith('a');
            const qint64 item = isAdvance ? adv : (lowerSide && otherPartner ? otherSale : sale);
            out.push_back({item, isAdvance ? "10012" : "10005", text.mid(2).toDouble()});
            return out;
        };
        const qint64 b = typeIdx == 4 ? other : 0;
        const long long docs = f.documentCount();
        const Reply r =
            save(WriteOffPayload(typeIdx, 0, c, b, list(upper, false), list(lower, true)));
        QCOMPARE(r.state, 0);
        QVERIFY2(QString::fromStdString(r.mess).contains(message), r.mess.c_str());
        QCOMPARE(f.documentCount(), docs);
        QCOMPARE(openIn(tips(c, 0, 0)["MData"], sale), 10000LL);
        QCOMPARE(openIn(tips(c, 0, 0)["TopData"], adv), 3000LL);
    }

    // Kind 2 settles a customer's receivable against what the shop owes the same partner as a
    // supplier; editing replaces the allocations, audit locks, un-audit unlocks.
    void crossPartnerEditAuditAndList() {
        const qint64 p = f.partner("既是客户也是供应商");
        const qint64 sale = stockDoc(10005, p, 80);
        const qint64 buy = stockDoc(10002, p, 50);
        QVERIFY(sale && buy);
        const Json t = tips(p, p, 2);
        QCOMPARE(openIn(t["TopData"], sale), 8000LL);
        QCOMPARE(openIn(t["MData"], buy), 5000LL);
        Reply r = save(WriteOffPayload(2, 0, p, p, {{sale, "10005", 50}}, {{buy, "10002", 50}}));
        QVERIFY2(r.state == 1, r.mess.c_str());
        const qint64 id = r.val.value("W_ID", 0LL);
        QCOMPARE(balance(p, BalanceKind::Receivable), 30 * kS);
        QCOMPARE(balance(p, BalanceKind::Payable), 0LL);
        // Saved again with 20: the earlier allocations are taken back first.
        r = save(
            WriteOffPayload(2, id, p, p, {{sale, "10005", "20"}}, {{buy, "10002", "20.00"}}, true));
        QVERIFY2(r.state == 1 && r.val.is_object(), r.mess.c_str());
        QCOMPARE(r.val.value("W_Auditing", 0), 1);
        QCOMPARE(balance(p, BalanceKind::Receivable), 60 * kS);
        QCOMPARE(balance(p, BalanceKind::Payable), 30 * kS);
        QCOMPARE(f.call("financehx_model/DelWriteOff", std::to_string(id)).state, 0);
        QCOMPARE(
            save(WriteOffPayload(2, id, p, p, {{sale, "10005", 1}}, {{buy, "10002", 1}})).state, 0);

        const Json q = {{"CustID", p}, {"sDate", "2026-12-01"}, {"eDate", ""}, {"Dh", ""}};
        Reply list = f.call("financehx_r_model/GetWriteOffList", wire::DumpCompact(q));
        QVERIFY2(list.state == 1 && list.val.is_array(), list.val.dump().c_str());
        QCOMPARE(list.val.size(), size_t(1));
        const Json row = list.val[0];
        QCOMPARE(row.value("W_TypeTxt", std::string()), std::string("应收冲应付"));
        QCOMPARE(row.value("o_auditing", 0), 1);
        QCOMPARE(row.value("W_Auditing", 0), 1);
        QCOMPARE(row.value("W_Amount", 0.0), 20.0);
        QCOMPARE(row.value("W_ID", 0LL), id);

        QCOMPARE(f.call("financehx_model/UnAuditingWriteOff", std::to_string(id)).state, 1);
        list = f.call("financehx_r_model/GetWriteOffList", wire::DumpCompact(q));
        QCOMPARE(list.val[0].value("o_auditing", -1), 0);
        // The number filter is a part of the number; dates outside leave it out.
        const std::string code = row.value("W_Code", std::string());
        Json byCode = q;
        byCode["Dh"] = code.substr(2);
        QCOMPARE(f.call("financehx_r_model/GetWriteOffList", wire::DumpCompact(byCode)).val.size(),
                 size_t(1));
        byCode["Dh"] = "不存在";
        QCOMPARE(f.call("financehx_r_model/GetWriteOffList", wire::DumpCompact(byCode)).val.size(),
                 size_t(0));
        Json later = q;
        later["sDate"] = "2027-01-01";
        QCOMPARE(f.call("financehx_r_model/GetWriteOffList", wire::DumpCompact(later)).val.size(),
                 size_t(0));
        QCOMPARE(f.call("financehx_model/DelWriteOff", std::to_string(id)).state, 1);
        QCOMPARE(balance(p, BalanceKind::Receivable), 80 * kS);
        // A stock document id never reaches the offset operations.
        QCOMPARE(f.call("financehx_model/DelWriteOff", std::to_string(sale)).state, 0);
        QVERIFY(f.call("financehx_r_model/GetCustFinanceTipHXDataRow", std::to_string(sale))
                    .val.is_null());
    }

    // An offset and a receipt sent at once for the whole of one receivable: never more than
    // is open is written off.
    void offsetAndReceiptRace() {
        for (int round = 0; round < 4; ++round) {
            const qint64 c = f.partner("并发客户" + std::to_string(round));
            const qint64 sale = stockDoc(10005, c, 100);
            const qint64 adv = advance(10012, c, 100);
            QVERIFY(sale && adv);
            const Json offset =
                WriteOffPayload(0, 0, c, 0, {{adv, "10012", 100}}, {{sale, "10005", 100}});
            Json head = {
                {"F_ReCode", "10012"},
                {"F_ID", 0},
                {"F_date", "2026-12-22"},
                {"F_CustID", c},
                {"F_Disj", 0},
                {"F_HXList", wire::DumpCompact(Json{{"FEID_" + std::to_string(sale), "100"}})}};
            Json sub =
                Json::array({{{"FE_Account", "1 现金"}, {"FE_Amount", 100}, {"FE_ReCode", 10012}}});
            const Json receipt = {{"MainData", head}, {"SubData", sub}};
            QNetworkAccessManager nam1, nam2;
            const auto post = [&](QNetworkAccessManager& nam, const char* op, const Json& p) {
                const std::string u = wire::XorHexCodeUtf8(f.part, "731", true);
                const std::string d = wire::XorHexCodeUtf8(
                    wire::BuildServiceRequest(op, wire::DumpCompact(p)), "731", true);
                QNetworkRequest req(
                    QUrl(f.service.baseUrl() + "/index.php/ExeToPhpFunction/executeData"));
                req.setHeader(QNetworkRequest::ContentTypeHeader,
                              "application/x-www-form-urlencoded");
                return nam.post(req, QByteArray::fromStdString(
                                         wire::EncodeForm({{"userdata", u}, {"data", d}})));
            };
            QNetworkReply* r1 = post(nam1, "financehx_model/SaveWriteOffData", offset);
            QNetworkReply* r2 = post(nam2, "finance_model/insertFnncM", receipt);
            QTRY_VERIFY_WITH_TIMEOUT(r1->isFinished() && r2->isFinished(), 30000);
            const int ok = LedgerFixture::parse(r1->readAll()).state +
                           LedgerFixture::parse(r2->readAll()).state;
            r1->deleteLater();
            r2->deleteLater();
            QCOMPARE(ok, 1);
            QCOMPARE(openIn(tips(c, 0, 0)["MData"], sale), -1LL); // settled exactly once
            store::Db db(f.dbPath);
            store::Stmt q(db, "SELECT settled, amount FROM ledger_open_item WHERE account_id = ? "
                              "AND item_id = ?");
            q.bind(1, static_cast<std::int64_t>(f.account))
                .bind(2, static_cast<std::int64_t>(sale));
            QVERIFY(q.step());
            QCOMPARE(q.integer(0), q.integer(1));
        }
    }

    void cleanupTestCase() { f.service.stop(); }
};

QTEST_GUILESS_MAIN(TestWriteOff)
#include "tst_writeoff.moc"
