// More of a shop's day on the stock screens: milk with a shelf life received in two batches and
// sold batch by batch; the first receipt of the day corrected after later receipts and sales;
// a purchase order delivered in two parts; audits, and what a clerk may not do to the owner's
// documents.
#include "StockScreenFixture.h"
#include "auth/Passwords.h"
#include "core/cache/UCacheSync.h"
#include "core/login/LoginCache.h"
#include "core/login/TUserConfig.h"
#include "core/util/SessionHost.h"
#include "core/util/TMenuType.h"
#include "core/util/UColumnDef.h"
#include "core/util/UPublicFun.h"
#include "store/Accounts.h"
#include "trade/TFFOdres.h"

#include <QDateEdit>

using trade::TFFOdres;
using trade::TFFStrgUp;
using trade::TFFStrgWn;

namespace {

// The store keeps quantities and money as whole numbers in steps of 1/10000, so 20 pieces read as
// 200000. Expected values are multiplied by this to compare exactly, without floating point.
constexpr long long kS = 10000;

// The main window's part of the session: it remembers the screen a hand-over asks for.
class HandOverHost : public core::ISessionHost {
public:
    const Json& UserData() const override { return data_; }
    void SetUserData(const Json& data) override { data_ = data; }
    std::string GetUserDataStr(const std::string& s, const std::string& k) const override {
        return core::SessionValueText(data_, s, k);
    }
    void SetUserDataStr(const std::string& s, const std::string& k, const std::string& v) override {
        core::SetSessionValueText(data_, s, k, v);
    }
    void SetServerConnState(bool, double) override {}
    QWidget* MainWindow() const override { return nullptr; }
    // Just the last request is kept, and true tells the caller that the screen was opened. A slot
    // clears param before a hand-over, or an earlier one could be taken for the new.
    bool OpenMenuItem(int menuType, const QString& param) override {
        menu = menuType;
        this->param = param;
        return true;
    }
    int menu = 0;
    QString param;

private:
    Json data_ = Json::object();
};

// Text that does not parse gives a null Json instead of a half-read value.
Json Parsed(const std::string& text) {
    const wire::ParseResult r = wire::ParseLenient(text);
    return r.ok ? r.value : Json();
}

} // namespace

// The slots share one running service. Each uses a commodity of its own, because stock is compared
// as an absolute figure, and reads partner balances first so as to compare differences, since the
// same supplier and customers come back in several slots.
class TestStrgDay : public QObject {
    Q_OBJECT
    StockDay day_;
    HandOverHost host_;

    // Clears the messages first, so that those found afterwards belong to this save. Mode 0 leaves
    // the stored document on the screen; mode 1 goes on to an empty one, whose id is "0".
    bool save(trade::TFFStockEntry* s, int mode) {
        day_.messages.clear();
        return s->SaveData(mode);
    }
    Json readDoc(const QString& id) {
        std::string text;
        return core::ReadSRData(id.toStdString(), text) ? Parsed(text) : Json();
    }
    Json readOrder(const QString& id) {
        std::string text;
        return core::ReadOdreDataRow(id.toStdString(), text) ? Parsed(text) : Json();
    }
    // The newest stock document of the shop (a save that starts a new one forgets its id).
    QString lastDoc() {
        // Reads the service's database directly, as the screen no longer knows the id. The family
        // filter leaves orders out. With no document at all MAX gives NULL, which is read as 0; if
        // the query fails the id stays empty.
        sqlite3_stmt* st = nullptr;
        QString id;
        if (sqlite3_prepare_v2(day_.fx.store(),
                               "SELECT MAX(doc_id) FROM ledger_doc WHERE account_id = 1 AND "
                               "family = 'stock'",
                               -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            id = QString::number(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        return id;
    }
    QString depotId(const QString& name) { return day_.idOf(1005, "d_ID", "d_dname", name); }
    // Opens a connection of its own to the service's database for the length of the call, so it
    // sees what has been committed. Quantity and value come back in steps of kS.
    store::ledger::StockBalance stockOf(const QString& cid, const QString& depot) {
        store::Db db((day_.fx.service.dataDir() + "/quillo.db").toStdString());
        return store::ledger::StockOf(db, 1, cid.toLongLong(), depot.toLongLong());
    }
    // value() with a default lets a missing key pass as null where a plain lookup on a constant
    // object would not do. The argument itself must still be an object.
    static double num(const Json& o, const char* key) {
        return core::TextToDouble(QString::fromStdString(wire::ValueText(o.value(key, Json()))));
    }
    static QString text(const Json& o, const char* key) {
        return QString::fromStdString(wire::ValueText(o.value(key, Json())));
    }
    // Replaces the whole session, so nothing of the previous user stays behind. The password is
    // encoded with the answer key cached at this moment, so the call belongs after the service has
    // been started.
    static void loginAs(const std::string& user, const std::string& pass) {
        core::SessionHost().SetUserData(
            {{"S",
              {{"US_Name", user},
               {"US_PASS", wire::XorHexCodeUtf8(pass, core::CachedAnswerKey().toStdString(), true)},
               {"US_Depot", "all"}}},
             {"M", {{"US_ID", "1"}}}});
    }

private slots:
    void initTestCase() {
        QCoreApplication::setApplicationName(QStringLiteral("tst_strgday"));
        core::RegisterSessionHost(&host_);
        QVERIFY2(day_.start(), qPrintable(day_.fx.service.error()));
        // The order screen reads commodities, partners and accounts from the local cache.
        QVERIFY(core::SyncTables("1001,1002,1005,1013,1021"));
        // A setting shared by all screens. firstReceiptCorrectedLaterCostsFollow turns it off for
        // a moment and back on; the other slots count on it being on.
        core::UserConfig.isAuditing = true;
    }
    void cleanupTestCase() {
        day_.stop();
        core::RegisterSessionHost(nullptr);
    }
    void init() {
        day_.reset();
        // Signs the owner in before each slot, so a slot that switched to the clerk cannot pass
        // him on, even if it stopped halfway.
        CacheFixture::LoginAs("1");
    }

    // Two batches of milk come in on one receipt; the sales pick their batches from stock.
    void shelfLifeBatchesInAndOutByBatch() {
        const QString cid = day_.idOf(1002, "c_ID", "c_Py", QStringLiteral("YLCNN"));
        const QString depot = depotId(QStringLiteral("主仓库"));
        QVERIFY(!cid.isEmpty() && !depot.isEmpty());
        // The dates are counted back from today, so the test does not age: with 180 days of shelf
        // life the older batch still has 160 to go.
        const QString older = QDate::currentDate().addDays(-20).toString("yyyy-MM-dd");
        const QString newer = QDate::currentDate().addDays(-5).toString("yyyy-MM-dd");
        // A batch number is the production date without its dashes, followed by the commodity id,
        // so two dates give two batches of the same commodity.
        auto batchNo = [&cid](const QString& date) { return QString(date).remove('-') + cid; };
        auto& hooks = workspace::DocumentEntryHooks();
        QString date, qty, price;
        // Stands in for the batch entry dialog. It hands out what date, qty and price hold when it
        // is called, so setting them before each setShel decides the answer. False for another
        // commodity means that nothing was entered.
        hooks.inputBatch = [&](QWidget*, const QString& c, QString& d, QString& q, QString& p,
                               QString& b) {
            if (c != cid)
                return false;
            d = date;
            q = qty;
            p = price;
            b = batchNo(date);
            return true;
        };

        auto* up = day_.open<TFFStrgUp>();
        QVERIFY(day_.partner(up, QStringLiteral("HZYPPFGS")));
        // The partner box keeps the chosen partner's id in its Tag property. The balance read next
        // is the base for the later differences.
        const qint64 supplier = up->AEDT_Supp->property("Tag").toInt();
        const qint64 owed = day_.partnerBalance(supplier, true);
        for (int row = 1; row <= 2; ++row) {
            // Quantity 1 and price 1 are placeholders, which the batch entry of each line
            // overwrites further down.
            QVERIFY(day_.line(up, row, QStringLiteral("YLCNN"), "1", "1"));
            QCOMPARE(up->GetCells(QStringLiteral("isShel"), row), QStringLiteral("1"));
            up->SetCells(QStringLiteral("单位"), row, QStringLiteral("盒"));
        }
        QVERIFY(!up->ASG_M->IsColHidden(up->GetColIdx(QStringLiteral("生产日期"))));
        // No production date yet: the line cannot be saved.
        up->AEDT_Paym->setText(QStringLiteral("0"));
        // This save has to fail. It is tried before the batches are entered, while both lines
        // still lack their production date.
        QVERIFY(!save(up, 0));
        QVERIFY(day_.messages.join('|').contains(QStringLiteral("需要输入生产日期")));
        // The clerk opens the batch entry of each line from its cell button.
        date = older, qty = QStringLiteral("12"), price = QStringLiteral("3");
        up->setShel(1, 0);
        date = newer, qty = QStringLiteral("8"), price = QStringLiteral("3.5");
        // The second argument picks the side: 0 asks inputBatch for a batch coming in, 1 asks
        // selectBatchesOut for batches to sell.
        up->setShel(2, 0);
        QCOMPARE(up->GetCells(QStringLiteral("生产日期"), 1), older);
        QCOMPARE(up->GetCells(QStringLiteral("序列号"), 1), batchNo(older));
        QCOMPARE(up->GetCells(QStringLiteral("数量"), 2), QStringLiteral("8"));
        QCOMPARE(up->GetCells(QStringLiteral("金额"), 2), QStringLiteral("28"));
        // 12 x 3 = 36 for the older batch and 8 x 3.5 = 28 for the newer one make 64.00.
        QCOMPARE(up->AEDT_YF->text(), QStringLiteral("64.00"));
        // The total has changed since the zero was first entered, so it is entered again. With
        // nothing paid, the whole 64 is added to what the shop owes.
        up->AEDT_Paym->setText(QStringLiteral("0"));
        QVERIFY2(save(up, 0), qPrintable(day_.messages.join('|')));
        QCOMPARE(day_.partnerBalance(supplier, true) - owed, 64 * kS);
        // The stored lines come back with their batches and expiry.
        const Json in = readDoc(up->qCID);
        QCOMPARE(text(in["SubData"][0], "SRE_ShSDate"), older);
        // No expiry was entered; it comes back as the production date plus 180 days.
        QCOMPARE(text(in["SubData"][0], "SRE_ShEDate"),
                 QDate::fromString(older, "yyyy-MM-dd").addDays(180).toString("yyyy-MM-dd"));
        QCOMPARE(text(in["SubData"][1], "SRE_IMEI"), batchNo(newer));
        QCOMPARE(stockOf(cid, depot).qty, 20 * kS);

        // The batch picker lists what the warehouse holds and takes from the oldest first.
        Json listed;
        // Stands in for the batch picker, but asks the service for the real batches, so the test
        // depends on what stock is truly left. The list is also kept in listed, where the slot can
        // count it.
        hooks.selectBatchesOut = [&](QWidget*, const QString& c, const QString& depotName,
                                     Json& picked, const QString&, double want) {
            std::string t;
            if (!core::GetIMEICommdtList(wire::DumpCompact(Json{{"CID", c.toStdString()},
                                                                {"DID", depot.toStdString()},
                                                                {"isIMEI", "0"}}),
                                         t))
                return false;
            listed = Parsed(t);
            std::vector<Json> rows(listed.begin(), listed.end());
            // Dates written year first sort the same as text and as dates, so the oldest batch
            // comes to the front.
            std::sort(rows.begin(), rows.end(), [](const Json& a, const Json& b) {
                return text(a, "IIS_ShSDate") < text(b, "IIS_ShSDate");
            });
            picked = Json{{"Data", Json::array()}};
            for (const Json& r : rows) {
                // Stops once the wanted quantity is covered, so no line with quantity 0 is handed
                // back.
                if (want <= 0)
                    break;
                // Takes what the batch has, up to what is still wanted. For 10 wanted with 7 and 8
                // in stock, it takes 7 from the first batch, leaves 3 wanted, and takes those from
                // the second.
                const double take = std::min(want, num(r, "IIS_Qty"));
                picked["Data"].push_back({{"SL", core::FloatToTextMax(4, take).toStdString()},
                                          {"SN", text(r, "IIS_IMEI").toStdString()},
                                          {"DT", text(r, "IIS_ShSDate").toStdString()},
                                          {"CK", depotName.toStdString()}});
                want -= take;
            }
            return true;
        };
        auto* wn = day_.open<TFFStrgWn>();
        QVERIFY(day_.partner(wn, QStringLiteral("ZJBLD")));
        const qint64 customer = wn->AEDT_Supp->property("Tag").toInt();
        const qint64 due = day_.partnerBalance(customer, false);
        QVERIFY(day_.line(wn, 1, QStringLiteral("YLCNN"), "5", "5"));
        wn->SetCells(QStringLiteral("单位"), 1, QStringLiteral("盒"));
        wn->setShel(1, 1);
        // Both batches are on offer, though 5 pieces fit into the older one with its 12. The line
        // therefore gets a single batch.
        QCOMPARE(listed.size(), size_t(2));
        QCOMPARE(wn->GetCells(QStringLiteral("序列号"), 1), batchNo(older));
        QCOMPARE(wn->GetCells(QStringLiteral("生产日期"), 1), older);
        QCOMPARE(wn->GetCells(QStringLiteral("数量"), 1), QStringLiteral("5"));
        wn->AEDT_Paym->setText(QStringLiteral("0"));
        QVERIFY2(save(wn, 0), qPrintable(day_.messages.join('|')));
        // The id is noted now, since the screen moves on to other documents and this sale is
        // opened again at the end of the slot.
        const QString firstSale = wn->qCID;
        // Cost at the average of both batches: 5 x 64 / 20.
        QCOMPARE(wn->GetCells(QStringLiteral("Old_Amount"), 1), QStringLiteral("16"));
        // 5 sold at 5 and nothing paid: the customer owes 25 more.
        QCOMPARE(day_.partnerBalance(customer, false) - due, 25 * kS);

        // Ten more: the 7 left of the older batch and 3 of the newer one, on two lines.
        QVERIFY(wn->NewAndClear());
        QVERIFY(day_.partner(wn, QStringLiteral("ZJBLD")));
        QVERIFY(day_.line(wn, 1, QStringLiteral("YLCNN"), "10", "5"));
        wn->SetCells(QStringLiteral("单位"), 1, QStringLiteral("盒"));
        wn->setShel(1, 1);
        // One line for 10 was entered and two come out: the first is cut to the 7 left of the
        // older batch, and a second is added for the 3 of the newer. At 5 each the total stays
        // 50.00.
        QCOMPARE(wn->GetCells(QStringLiteral("数量"), 1), QStringLiteral("7"));
        QCOMPARE(wn->GetCells(QStringLiteral("序列号"), 2), batchNo(newer));
        QCOMPARE(wn->GetCells(QStringLiteral("数量"), 2), QStringLiteral("3"));
        QCOMPARE(wn->AEDT_YF->text(), QStringLiteral("50.00"));
        wn->AEDT_Paym->setText(QStringLiteral("0"));
        // Mode 1 leaves an empty document behind, which is why the next sale begins without
        // NewAndClear.
        QVERIFY2(save(wn, 1), qPrintable(day_.messages.join('|')));
        QCOMPARE(stockOf(cid, depot).qty, 5 * kS);
        // Cost follows the average over both batches and not the price of the batch sold. Each
        // piece costs 64 / 20 = 3.2, so the 15 sold took 48 and the 5 left are worth 16.
        QCOMPARE(stockOf(cid, depot).value, 16 * kS);
        QCOMPARE(day_.partnerBalance(customer, false) - due, 75 * kS);

        // A picker that still shows the older batch (sold out meanwhile at another till) does
        // not make it sell twice.
        hooks.selectBatchesOut = [&](QWidget*, const QString&, const QString& depotName,
                                     Json& picked, const QString&, double) {
            // All 12 of the older batch are gone, 5 and then 7. The warehouse still holds 5 of the
            // newer batch, so a check of the total stock alone would let this sale pass.
            picked = Json{{"Data",
                           {{{"SL", "1"},
                             {"SN", batchNo(older).toStdString()},
                             {"DT", older.toStdString()},
                             {"CK", depotName.toStdString()}}}}};
            return true;
        };
        QVERIFY(day_.partner(wn, QStringLiteral("ZJBLD")));
        QVERIFY(day_.line(wn, 1, QStringLiteral("YLCNN"), "1", "5"));
        wn->SetCells(QStringLiteral("单位"), 1, QStringLiteral("盒"));
        wn->setShel(1, 1);
        wn->AEDT_Paym->setText(QStringLiteral("0"));
        QVERIFY(!save(wn, 0));
        QVERIFY2(day_.messages.join('|').contains(QStringLiteral("库存不足")),
                 qPrintable(day_.messages.join('|')));
        // The refused document is still new, with id "0", and keeps its line, so the clerk can
        // correct it without typing it again.
        QCOMPARE(wn->qCID, QStringLiteral("0"));
        QCOMPARE(wn->GetCells(QStringLiteral("C_ID"), 1), cid);
        QCOMPARE(stockOf(cid, depot).qty, 5 * kS);

        // The first sale, opened again, keeps its batch; a price correction saves as it is.
        wn = day_.open<TFFStrgWn>(QStringLiteral("{ID:%1,type:\"edt\"}").arg(firstSale));
        QCOMPARE(wn->GetCells(QStringLiteral("序列号"), 1), batchNo(older));
        QCOMPARE(wn->GetCells(QStringLiteral("生产日期"), 1), older);
        // The price goes from 5 to 5.5, so the sale comes to 27.50 instead of 25.
        wn->SetCells(QStringLiteral("单价"), 1, QStringLiteral("5.5"));
        wn->SumGridCol();
        // The older batch is sold out by now. Saving still works, because the 5 pieces are the
        // ones this sale has already taken and not 5 more.
        QVERIFY2(save(wn, 0), qPrintable(day_.messages.join('|')));
        // 75 + 2.5 = 77.5, written as 775 / 10 so that the sum stays in whole numbers.
        QCOMPARE(day_.partnerBalance(customer, false) - due, 775 * kS / 10);
        QCOMPARE(stockOf(cid, depot).qty, 5 * kS);
    }

    // The first receipt was audited at 5.00; after a later receipt and a sale the owner finds
    // the invoice said 6.00: un-audit, correct, and the sale's cost and the stock follow.
    void firstReceiptCorrectedLaterCostsFollow() {
        const QString cid = day_.idOf(1002, "c_ID", "c_Py", QStringLiteral("ALABG"));
        const QString depot = depotId(QStringLiteral("主仓库"));
        const QDate today = QDate::currentDate();
        // The audit button shows only when the shop works with audits.
        core::UserConfig.isAuditing = false;
        auto* up = day_.open<TFFStrgUp>();
        QVERIFY(!up->AGB_Auditing->isVisible());
        core::UserConfig.isAuditing = true;
        // A new screen is opened after the setting has been turned back on; the button is checked
        // on this one and used for the rest of the slot.
        up = day_.open<TFFStrgUp>();
        QVERIFY(up->AGB_Auditing->isVisible());
        QVERIFY(day_.partner(up, QStringLiteral("HZYPPFGS")));
        const qint64 supplier = up->AEDT_Supp->property("Tag").toInt();
        const qint64 owed = day_.partnerBalance(supplier, true);
        // The receipts are dated two days ago and yesterday and the sale is made today. The order
        // matters, because the cost of the sale is the average of what came in before it.
        up->ADT_Yd->setDate(today.addDays(-2));
        QVERIFY(day_.line(up, 1, QStringLiteral("ALABG"), "10", "5"));
        up->AEDT_Paym->setText(QStringLiteral("0"));
        // On a new document this one click asks the question, then saves and audits.
        up->AGB_Auditing->click();
        QVERIFY(day_.asked.join('|').contains(QStringLiteral("确定要审核本单据吗？")));
        // An audit save starts the next document.
        QCOMPARE(up->qCID, QStringLiteral("0"));
        QCOMPARE(up->GetCells(QStringLiteral("C_ID"), 1), QString());
        // The screen has already gone on to an empty document, so the id is taken from the store.
        const QString first = lastDoc();
        QCOMPARE(text(readDoc(first), "SR_Auditing"), QStringLiteral("1"));

        QVERIFY(day_.partner(up, QStringLiteral("HZYPPFGS")));
        up->ADT_Yd->setDate(today.addDays(-1));
        QVERIFY(day_.line(up, 1, QStringLiteral("ALABG"), "10", "7"));
        up->AEDT_Paym->setText(QStringLiteral("0"));
        QVERIFY2(save(up, 0), qPrintable(day_.messages.join('|')));
        // 10 x 5 and 10 x 7, with nothing paid on either receipt, make 120.
        QCOMPARE(day_.partnerBalance(supplier, true) - owed, 120 * kS);

        auto* wn = day_.open<TFFStrgWn>();
        QVERIFY(day_.partner(wn, QStringLiteral("LSCS")));
        QVERIFY(day_.line(wn, 1, QStringLiteral("ALABG"), "15", "8"));
        wn->AEDT_Paym->setText(QStringLiteral("0"));
        QVERIFY2(save(wn, 0), qPrintable(day_.messages.join('|')));
        const QString sale = wn->qCID;
        // The 20 pieces cost 120, which is 6 each, so the 15 sold cost 90.
        QCOMPARE(wn->GetCells(QStringLiteral("Old_Amount"), 1), QStringLiteral("90"));

        // The audited receipt opens read-only; un-audit makes it editable again.
        up = day_.open<TFFStrgUp>(QStringLiteral("{ID:%1,type:\"edt\"}").arg(first));
        QCOMPARE(up->InputState, core::isAuditing);
        QCOMPARE(up->AGB_Auditing->text(), QStringLiteral("反审核"));
        QVERIFY(!up->AGB_Ok->isEnabled());
        // Calling the save directly goes past the disabled button, and the audited document must
        // refuse it all the same.
        QVERIFY(!save(up, 0));
        // The refused save has left messages behind. They are cleared because the un-audit is
        // expected to give none.
        day_.messages.clear();
        up->AGB_Auditing->click();
        QCOMPARE(up->InputState, core::isEdit);
        QCOMPARE(up->AGB_Auditing->text(), QStringLiteral("审核"));
        QVERIFY(up->AGB_Ok->isEnabled());
        QVERIFY2(day_.messages.isEmpty(), qPrintable(day_.messages.join('|')));
        QCOMPARE(text(readDoc(first), "SR_Auditing"), QStringLiteral("0"));
        up->SetCells(QStringLiteral("单价"), 1, QStringLiteral("6"));
        up->SumGridCol();
        QCOMPARE(up->AEDT_YF->text(), QStringLiteral("60.00"));
        QVERIFY2(save(up, 0), qPrintable(day_.messages.join('|')));
        // The correction went into the same document; a different id here would mean a second
        // receipt.
        QCOMPARE(up->qCID, first);

        // Average before the sale is now (60 + 70) / 20 = 6.50: the sale cost 97.50.
        const Json s = readDoc(sale);
        // 15 x 6.5 = 97.5. The sale itself was not opened or saved again: correcting the receipt
        // changed its cost.
        QCOMPARE(num(s["SubData"][0], "SRE_CostAmount"), 97.5);
        QCOMPARE(stockOf(cid, depot).qty, 5 * kS);
        // The receipts are now worth 60 + 70 = 130. After the 97.5 of the sale, 32.5 is left for 5
        // pieces, again 6.5 each.
        QCOMPARE(stockOf(cid, depot).value, 325 * kS / 10);
        // 130 and no longer 120: the debt to the supplier follows the corrected price as well.
        QCOMPARE(day_.partnerBalance(supplier, true) - owed, 130 * kS);
        // The open sales screen was loaded before the correction, so the document is opened again
        // to show the new cost.
        wn = day_.open<TFFStrgWn>(QStringLiteral("{ID:%1,type:\"edt\"}").arg(sale));
        QCOMPARE(wn->GetCells(QStringLiteral("Old_Amount"), 1), QStringLiteral("97.5"));
    }

    // A purchase order of 10 with a deposit of 50, delivered in two parts.
    void orderDeliveredInTwoParts() {
        const QString supp = day_.idOf(1021, "CU_ID", "CU_Py", QStringLiteral("HZYPPFGS"));
        const QString cid = day_.idOf(1002, "c_ID", "c_Py", QStringLiteral("DFQKL"));
        const qint64 supplier = supp.toLongLong();
        const qint64 owed = day_.partnerBalance(supplier, true);
        // Owns the order screen, which stays open for the whole slot beside the stock-in screens
        // that day_ opens.
        QWidget orderTab;
        auto* od = new TFFOdres(&orderTab);
        od->resize(1400, 700);
        orderTab.show();
        od->ACreate(QString());
        od->AEDT_Supp->setText(QStringLiteral("杭州饮品批发公司"));
        od->TipEReturn(supp);
        core::ComboSelectText(od->ACB_Depot, QStringLiteral("主仓库"));
        // The test session names no staff member: the person in charge is picked.
        if (od->ACB_User->count() == 0)
            core::ComboAddItem(od->ACB_User, QStringLiteral("1"), QStringLiteral("管理员"));
        od->ACB_User->setCurrentIndex(0);
        od->ASG_M->SetCurrentRow(od->FirstLine());
        od->TipGReturn(cid);
        od->SetCells(QStringLiteral("数量"), od->FirstLine(), QStringLiteral("10"));
        od->SetCells(QStringLiteral("单价"), od->FirstLine(), QStringLiteral("8"));
        od->SumGridCol();
        QVERIFY(od->ACB_JSFS->count() > 0);
        // The deposit is paid out of an account, so one has to be chosen. The second delivery
        // later pays the rest from the order's account.
        od->ACB_JSFS->setCurrentIndex(0);
        od->AEDT_DJ->setText(QStringLiteral("50"));
        QVERIFY2(od->SaveOrder(false, false), qPrintable(day_.messages.join('|')));
        // Kept for reading the order from the service after each delivery, and for opening it
        // again.
        const QString order = od->qCID;
        // The deposit paid is an advance to the supplier.
        QCOMPARE(day_.partnerBalance(supplier, true) - owed, -50 * kS);

        // First delivery: 4 of the 10.
        host_.param.clear();
        od->ToStrgUpClick();
        QCOMPARE(host_.menu, int(core::mtStrgUp));
        auto* up = day_.open<TFFStrgUp>(host_.param);
        // Kind and supplier come with the order and are locked, so the receipt cannot drift away
        // from the order it belongs to.
        QCOMPARE(up->ACB_Type->currentText(), QStringLiteral("订单入库"));
        QVERIFY(!up->ACB_Type->isEnabled());
        QVERIFY(up->AEDT_Supp->isReadOnly());
        QCOMPARE(up->AEDT_Supp->property("Tag").toString(), supp);
        QCOMPARE(up->GetCells(QStringLiteral("数量"), 1), QStringLiteral("10"));
        QCOMPARE(up->AEDT_DJ->text(), QStringLiteral("50.00"));
        // The whole order is offered at first: 10 x 8 = 80, less the deposit of 50, leaves 30.00
        // to pay.
        QCOMPARE(up->AEDT_Paym->text(), QStringLiteral("30.00"));
        up->SetCells(QStringLiteral("数量"), 1, QStringLiteral("4"));
        up->SumGridCol();
        QCOMPARE(up->AEDT_YF->text(), QStringLiteral("32.00"));
        // 4 x 8 = 32 is less than the deposit, so no more than 32 of it is set off and nothing is
        // left to pay.
        QCOMPARE(up->AEDT_DJ->text(), QStringLiteral("32.00"));
        QCOMPARE(up->AEDT_BYF->text(), QStringLiteral("0"));
        QCOMPARE(up->AEDT_Paym->text(), QStringLiteral("0"));
        QVERIFY2(save(up, 0), qPrintable(day_.messages.join('|')));
        QVERIFY(up->AHL_Odres->text().contains(od->AEDT_DH->text()));
        Json o = readOrder(order);
        // oe_ESl is the quantity of the order line that has arrived so far, 4 of 10, so the order
        // stays open.
        QCOMPARE(num(o["SubData"][0], "oe_ESl"), 4.0);
        QCOMPARE(text(o, "o_state"), QStringLiteral("部分入库"));
        QCOMPARE(text(o, "o_IsEnd"), QStringLiteral("0"));
        // 50 - 32 = 18 of the deposit is still open. The supplier's balance says the same from the
        // other side, -50 + 32 = -18.
        QCOMPARE(num(o, "FABalance"), 18.0);
        QCOMPARE(day_.partnerBalance(supplier, true) - owed, -18 * kS);
        // Counting again, 5 had come: the stored set-off is this document's to use again.
        up->SetCells(QStringLiteral("数量"), 1, QStringLiteral("5"));
        up->SumGridCol();
        // 5 x 8 = 40 is more than the 18 still open. The 32 that this receipt had set off count as
        // free again while it is being changed, which gives 50 to draw on.
        QCOMPARE(up->AEDT_DJ->text(), QStringLiteral("40.00"));
        QCOMPARE(up->AEDT_BYF->text(), QStringLiteral("0"));
        QVERIFY2(save(up, 0), qPrintable(day_.messages.join('|')));
        o = readOrder(order);
        // The new count replaces the old one. Adding them would give 9 delivered, and a deposit of
        // 18 - 40 below zero.
        QCOMPARE(num(o["SubData"][0], "oe_ESl"), 5.0);
        QCOMPARE(num(o, "FABalance"), 10.0);
        QCOMPARE(day_.partnerBalance(supplier, true) - owed, -10 * kS);

        // Second delivery: the 5 left, the rest of the deposit, 30 paid from the order's account.
        od->AReadData(QStringLiteral("{ID:%1,type:\"edt\"}").arg(order));
        // The order was read again just before, because the screen still held it as it was before
        // the deliveries. The parameter is cleared so that the next one is surely new.
        host_.param.clear();
        od->ToStrgUpClick();
        up = day_.open<TFFStrgUp>(host_.param);
        // 10 ordered less 5 delivered. The hand-over carries what is still to come, and the empty
        // second row shows that there is no other line.
        QCOMPARE(up->GetCells(QStringLiteral("数量"), 1), QStringLiteral("5"));
        QCOMPARE(up->GetCells(QStringLiteral("C_ID"), 2), QString());
        QCOMPARE(up->AEDT_YF->text(), QStringLiteral("40.00"));
        QCOMPARE(up->AEDT_DJ->text(), QStringLiteral("10.00"));
        // 5 x 8 = 40, less the last 10 of the deposit, leaves 30.00.
        QCOMPARE(up->AEDT_Paym->text(), QStringLiteral("30.00"));
        QVERIFY(up->ACB_JSFS->currentIndex() >= 0);
        QVERIFY2(save(up, 0), qPrintable(day_.messages.join('|')));
        o = readOrder(order);
        // The second receipt adds its 5 to the first one's, which makes the full 10 and closes the
        // order.
        QCOMPARE(num(o["SubData"][0], "oe_ESl"), 10.0);
        QCOMPARE(text(o, "o_state"), QStringLiteral("已入库"));
        QCOMPARE(text(o, "o_IsEnd"), QStringLiteral("1"));
        QCOMPARE(num(o, "FABalance"), 0.0);
        // The balance stood at -10. Goods for 40 came in and 30 was paid, so it ends where it
        // began. The LL suffix matches the type of the difference, as QCOMPARE wants both sides
        // alike.
        QCOMPARE(day_.partnerBalance(supplier, true) - owed, 0LL);
        // Nothing is left to deliver.
        od->AReadData(QStringLiteral("{ID:%1,type:\"edt\"}").arg(order));
        host_.param.clear();
        day_.messages.clear();
        od->ToStrgUpClick();
        // The refused hand-over asked for no screen, so the parameter cleared above is still
        // empty.
        QVERIFY(host_.param.isEmpty());
        QVERIFY(day_.messages.contains(QStringLiteral("订单已完成,不能再转换啦！")));
    }

    // A clerk may audit his own stock-ins but not sales, and may not touch the owner's
    // documents; without the right to see them he cannot open them either.
    void auditAndAClerksLimits() {
        qint64 clerk = 0;
        {
            // The clerk is written straight into the service's database. The block closes this
            // connection before the screens begin to work.
            store::Db db((day_.fx.service.dataDir() + "/quillo.db").toStdString());
            // The two kinds of document differ in J5 alone: 10002, the stock-ins, has it and 10005
            // has not. Below, the clerk can audit his receipt but not a sale.
            const auto g =
                store::AddGroup(db, 1, "店员组",
                                "[{\"ReCode\":10002,\"J1\":1,\"J2\":1,\"J3\":1,\"J4\":1,\"J5\":1},"
                                "{\"ReCode\":10005,\"J1\":1,\"J2\":1,\"J3\":1,\"J4\":1}]");
            clerk = store::AddUser(db, 1, "店员小王", auth::HashPassword("wang1", 1, 8388608), g);
            // The first flag lets him see other people's documents, the second lets him change
            // them. He starts with seeing only; the end of the slot takes that away too.
            store::ledger::SetUserDocumentFlags(db, 1, clerk, true, false);
        }
        QVERIFY(clerk > 0);
        const QString cid = day_.idOf(1002, "c_ID", "c_Py", QStringLiteral("WWXB"));
        const QString depot = depotId(QStringLiteral("主仓库"));

        // The owner receives 6 and audits it on the same screen.
        auto* up = day_.open<TFFStrgUp>();
        QVERIFY(day_.partner(up, QStringLiteral("HZYPPFGS")));
        QVERIFY(day_.line(up, 1, QStringLiteral("WWXB"), "6", "3.5"));
        up->AEDT_Paym->setText(QStringLiteral("0"));
        QVERIFY2(save(up, 0), qPrintable(day_.messages.join('|')));
        // Noted before the audit, which may move the screen on to another document.
        const QString owners = up->qCID;
        up->AGB_Auditing->click();
        QCOMPARE(text(readDoc(owners), "SR_Auditing"), QStringLiteral("1"));

        // The clerk signs in, and the receipt is then opened on a new screen that belongs to his
        // session.
        loginAs("店员小王", "wang1");
        // The owner's audited receipt: he sees it, but may not un-audit it.
        up = day_.open<TFFStrgUp>(QStringLiteral("{ID:%1,type:\"edt\"}").arg(owners));
        QCOMPARE(up->InputState, core::isAuditing);
        day_.messages.clear();
        up->AGB_Auditing->click();
        // The joined messages must equal this one text, so nothing else was reported. The screen
        // and the stored flag are both checked to have stayed audited.
        QCOMPARE(day_.messages.join('|'), QStringLiteral("抱歉，您没有修改他人单据的权限！"));
        QCOMPARE(up->InputState, core::isAuditing);
        QCOMPARE(text(readDoc(owners), "SR_Auditing"), QStringLiteral("1"));

        // His own receipt he audits and un-audits.
        up = day_.open<TFFStrgUp>();
        QVERIFY(day_.partner(up, QStringLiteral("HZYPPFGS")));
        QVERIFY(day_.line(up, 1, QStringLiteral("WWXB"), "2", "3.5"));
        up->AEDT_Paym->setText(QStringLiteral("0"));
        up->AGB_Auditing->click();
        QCOMPARE(up->qCID, QStringLiteral("0"));
        const QString own = lastDoc();
        // Makes sure that the click stored a document of his own; had it failed, the newest one
        // would still be the owner's.
        QVERIFY(own != owners);
        up = day_.open<TFFStrgUp>(QStringLiteral("{ID:%1,type:\"edt\"}").arg(own));
        QCOMPARE(up->InputState, core::isAuditing);
        up->AGB_Auditing->click();
        QCOMPARE(up->InputState, core::isEdit);
        // 6 from the owner and 2 from the clerk. Audit and un-audit leave the stock alone; it
        // counts from the save.
        QCOMPARE(stockOf(cid, depot).qty, 8 * kS);

        // Sales he may enter but not audit.
        auto* wn = day_.open<TFFStrgWn>();
        QVERIFY(day_.partner(wn, QStringLiteral("LSCS")));
        QVERIFY(day_.line(wn, 1, QStringLiteral("WWXB"), "1", "6"));
        wn->AEDT_Paym->setText(QStringLiteral("0"));
        day_.messages.clear();
        wn->AGB_Auditing->click();
        QVERIFY2(day_.messages.join('|').contains(QStringLiteral("没有操作的权限")),
                 qPrintable(day_.messages.join('|')));
        // The refused audit stored nothing, since the id is still "0", and left the line in place.
        // The plain save below can therefore use the same document.
        QCOMPARE(wn->qCID, QStringLiteral("0"));
        QCOMPARE(wn->GetCells(QStringLiteral("C_ID"), 1), cid);
        QVERIFY2(save(wn, 0), qPrintable(day_.messages.join('|')));
        // The sale of 1 takes the 8 down to 7, although it was not audited.
        QCOMPARE(stockOf(cid, depot).qty, 7 * kS);

        // The owner un-audits his receipt; the clerk still may not change it.
        CacheFixture::LoginAs("1");
        up = day_.open<TFFStrgUp>(QStringLiteral("{ID:%1,type:\"edt\"}").arg(owners));
        up->AGB_Auditing->click();
        QCOMPARE(up->InputState, core::isEdit);
        loginAs("店员小王", "wang1");
        up = day_.open<TFFStrgUp>(QStringLiteral("{ID:%1,type:\"edt\"}").arg(owners));
        // Without the audit the receipt opens for the clerk in the edit state. What stops him is
        // the save, not the screen.
        QCOMPARE(up->InputState, core::isEdit);
        up->SetCells(QStringLiteral("数量"), 1, QStringLiteral("60"));
        up->SumGridCol();
        QVERIFY(!save(up, 0));
        QVERIFY(day_.messages.contains(QStringLiteral("抱歉，您没有修改他人单据的权限！")));
        // Had the 60 replaced the owner's 6, the stock would be 61. It is still 7, so the refusal
        // came before anything was written.
        QCOMPARE(stockOf(cid, depot).qty, 7 * kS);

        // Without the right to see others' documents the owner's receipt does not open, and
        // the screen does not go on as if it held that document.
        {
            store::Db db((day_.fx.service.dataDir() + "/quillo.db").toStdString());
            // With both flags off he may neither change nor see the documents of others.
            store::ledger::SetUserDocumentFlags(db, 1, clerk, false, false);
        }
        day_.messages.clear();
        up = day_.open<TFFStrgUp>(QStringLiteral("{ID:%1,type:\"edt\"}").arg(owners));
        QVERIFY(day_.messages.contains(QStringLiteral("抱歉，您没有查看他人单据的权限！")));
        QCOMPARE(up->GetCells(QStringLiteral("C_ID"), 1), QString());
        // The screen falls back to an empty new document. If it had kept the id it was asked for,
        // the next save would be aimed at the owner's receipt.
        QCOMPARE(up->qCID, QStringLiteral("0"));
        QCOMPARE(up->InputState, core::isInsert);
        // No other slot follows whose init() would sign the owner in, so it is done here before
        // the service is stopped.
        CacheFixture::LoginAs("1");
    }
};

QTEST_MAIN(TestStrgDay)
#include "tst_strgday.moc"
