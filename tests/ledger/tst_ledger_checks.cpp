// What the service reads of a document and what it recomputes rather than trusts: bounded
// numbers, base quantities from the unit, amounts against quantity x price, fee and discount
// shares in the cost, payments beyond the amount, order lines against what was received.
#include "LedgerFixture.h"
#include "store/ledger/Ledger.h"

namespace {

// Stored quantities and money compare as ten-thousandths, so 24 pieces read back as 24 * kS =
// 240000 and 4.34 of value as 43400.
constexpr long long kS = 10000;

// The object with every member of the patch written over it.
Json Patched(Json obj, const QString& patchText) {
    // A data row leaves its line or head text empty when that half of the document is to stay
    // valid, so empty text must change nothing.
    if (patchText.isEmpty())
        return obj;
    // The text is parsed leniently, and one that fails to parse or is no object leaves the object
    // as it was, with no error. A typo in a row therefore shows up as an unpatched document, not
    // as a parse failure.
    const wire::ParseResult p = wire::ParseLenient(patchText.toStdString());
    if (p.ok && p.value.is_object())
        for (const auto& [k, v] : p.value.items())
            obj[k] = v;
    // Members the patch does not name keep their values. A member it does name is replaced whole,
    // nested content included, not merged.
    return obj;
}

} // namespace

// Each test saves documents through one running service and then compares the reply with what is
// stored. QtTest calls a slot once per row of its _data twin. The database is shared by all tests
// and not reset between them, so tests that compare absolute stock create their own commodities,
// and those that compare balances their own partners. Keep to that when adding one, or the result
// depends on which tests ran before.
class TestLedgerChecks : public QObject {
    Q_OBJECT
    LedgerFixture f;
    // The first three ids are filled by initTestCase. otherPartner stays 0 until the first row of
    // partnerIsOneOfTheAccount that needs it, and 0 is the test for not created yet.
    qint64 depot = 0, supplier = 0, customer = 0, otherPartner = 0;

    using BK = store::ledger::BalanceKind;
    // Opens the database file itself instead of asking the service, so it sees what was really
    // booked. The result is in units of 1/kS.
    long long balance(qint64 partner, BK kind) {
        store::Db db(f.dbPath);
        return store::ledger::PartnerBalance(db, f.account, partner, kind);
    }
    // A receipt of one line; the line and the head patched by the texts.
    Json receipt(qint64 c, const QString& line, const QString& head = {}) {
        // The starting point is a valid receipt of quantity 1 and amount 1, booked to the
        // supplier. A row's refusal can then only come from what its patch changed.
        Json p = LedgerFixture::stockPayload(10002, 0, "2026-02-01", supplier, {{c, depot, 1, 1}});
        p["MainData"]["SR_Account"] = "1 现金";
        // Patched after the cash account is set, so a head text could replace the account too.
        p["MainData"] = Patched(p["MainData"], head);
        // Only the first line is patched. Callers that need a second line append one themselves.
        p["SubData"][0] = Patched(p["SubData"][0], line);
        return p;
    }
    // A new order leaves lineId, orderId and code at their defaults. To edit a saved one, pass all
    // three from the reply, as orderLineNotBelowWhatWasReceived does.
    Json order(int kind, qint64 c, double qty, double price, qint64 lineId = 0, qint64 orderId = 0,
               const std::string& code = {}) {
        // The partner follows the kind: 10001 takes the supplier, any other kind the customer.
        // Base quantity equals quantity and amount equals quantity x price, so the order is
        // consistent until a test alters a field.
        return {{"MainData",
                 {{"o_ID", orderId},
                  {"o_code", code},
                  {"o_recode", std::to_string(kind)},
                  {"o_supp_cd", kind == 10001 ? supplier : customer},
                  {"o_yd_date", "2026-02-01"},
                  {"o_disj", 0},
                  {"o_deposit", 0}}},
                {"SubData", Json::array({{{"oe_CmmdtID", c},
                                          {"oe_depotCd", depot},
                                          {"oe_SL", qty},
                                          {"oe_BSL", qty},
                                          {"oe_DJ", price},
                                          {"oe_JE", qty * price},
                                          {"oe_ID", lineId}}})},
                {"IsAuditing", false}};
    }
    Reply saveOrder(const Json& payload) {
        return f.call("Order_model/saveOdreAllDataE", wire::DumpCompact(payload));
    }

private slots:
    void initTestCase() {
        // When this check fails, QtTest skips the test functions, so a service that did not start
        // is reported once with its own error text.
        QVERIFY2(f.start(), qPrintable(f.service.error()));
        depot = f.depot("主仓");
        supplier = f.partner("供应商");
        customer = f.partner("客户");
    }
    void cleanupTestCase() { f.service.stop(); }

    // Each field at its bound and beyond, sent as an integer, a decimal and a text; a refusal
    // names the line and the field and stores nothing.
    void boundsRefuseTheWholeSave_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("refusal"); // empty: saved
        // Price and amount are 0 because the amount must match quantity x price. With both at 0
        // every quantity matches, and only the quantity's own rules are tested.
        const QString q = R"({"SRE_Price":0,"SRE_Amount":0,"SRE_Qty":%1})";
        QTest::newRow("qty at bound, integer") << q.arg("1000000000") << ""
                                               << "";
        QTest::newRow("qty at bound, decimal") << q.arg("1000000000.0") << ""
                                               << "";
        // The inner quotes end up in the JSON, so the quantity arrives as a string. It must be
        // read to the same value and held to the same bound as a number.
        QTest::newRow("qty at bound, text") << q.arg(R"("1000000000")") << ""
                                            << "";
        QTest::newRow("qty beyond, integer") << q.arg("1000000001") << ""
                                             << "第1行数量超出范围！";
        // One step of the fourth decimal above the bound, the smallest excess a quantity can
        // express.
        QTest::newRow("qty beyond, decimal") << q.arg("1000000000.0001") << ""
                                             << "第1行数量超出范围！";
        QTest::newRow("qty beyond, text") << q.arg(R"("1000000000.0001")") << ""
                                          << "第1行数量超出范围！";
        QTest::newRow("qty 4 decimals") << q.arg("0.0001") << ""
                                        << "";
        // This is what 0.1 + 0.2 gives in binary floating point. It has to pass as 0.3, while the
        // 1.00005 of the next row has a genuine fifth decimal and is refused.
        QTest::newRow("qty with binary noise") << q.arg("0.30000000000000004") << ""
                                               << "";
        QTest::newRow("qty 5 decimals") << q.arg("1.00005") << ""
                                        << "第1行数量最多4位小数！";
        QTest::newRow("qty 5 decimals, text") << q.arg(R"("1.00005")") << ""
                                              << "第1行数量最多4位小数！";
        // Digits followed by letters are refused as a whole. Reading the leading 12 and dropping
        // the rest would store a quantity nobody entered.
        QTest::newRow("qty not a number") << q.arg(R"("12abc")") << ""
                                          << "第1行数量不是有效的数字！";
        // A 13-digit code in the quantity field. The amount of 200 does not match quantity x price
        // either, but the expected message is the range one, so the bounds have to be checked
        // before the amounts are compared.
        QTest::newRow("barcode scanned into qty")
            << R"({"SRE_Qty":6901234567890,"SRE_Price":200,"SRE_Amount":200})"
            << ""
            << "第1行数量超出范围！";
        const QString p = R"({"SRE_Qty":1,"SRE_Price":%1,"SRE_Amount":%2})";
        QTest::newRow("price at bound, integer") << p.arg("1000000000", "1000000000") << ""
                                                 << "";
        // The product has four decimals and an amount may have two, so the amount is the rounded
        // one. The difference of 0.0001 is within the 0.01 allowed for quantity 1.
        QTest::newRow("price at bound, decimal") << p.arg("999999999.9999", "1000000000") << ""
                                                 << "";
        QTest::newRow("price at bound, text")
            << p.arg(R"("1000000000")", R"("1000000000.00")") << ""
            << "";
        // The amount of 1000000001 is well below its own bound of 100000000000, which leaves the
        // price as the field to be refused.
        QTest::newRow("price beyond, integer") << p.arg("1000000001", "1000000001") << ""
                                               << "第1行单价超出范围！";
        QTest::newRow("price beyond, decimal") << p.arg("1000000000.0001", "1000000000") << ""
                                               << "第1行单价超出范围！";
        QTest::newRow("price beyond, text") << p.arg(R"("1000000000.5")", "1000000000.5") << ""
                                            << "第1行单价超出范围！";
        QTest::newRow("price 5 decimals") << p.arg("1.00001", "1") << ""
                                          << "第1行单价最多4位小数！";
        // 100 x 1000000000 is exactly the amount bound, so the bound is reached with a quantity
        // and a price that are both allowed.
        const QString a = R"({"SRE_Qty":100,"SRE_Price":1000000000,"SRE_Amount":%1})";
        QTest::newRow("amount at bound, integer") << a.arg("100000000000") << ""
                                                  << "";
        // One cent below the product. The tolerance at quantity 100 is 100 x 0.005 + 0.005 =
        // 0.505, so the amount still matches.
        QTest::newRow("amount at bound, decimal") << a.arg("99999999999.99") << ""
                                                  << "";
        QTest::newRow("amount at bound, text") << a.arg(R"("100000000000.00")") << ""
                                               << "";
        // Off by 1, which is also more than the tolerance of 0.505. The range message is expected,
        // so the bound must be tested first.
        QTest::newRow("amount beyond, integer") << a.arg("100000000001") << ""
                                                << "第1行金额超出范围！";
        QTest::newRow("amount beyond, decimal") << a.arg("100000000000.01") << ""
                                                << "第1行金额超出范围！";
        QTest::newRow("amount beyond, text") << a.arg(R"("100000000000.01")") << ""
                                             << "第1行金额超出范围！";
        // 1 x 1.001 equals the amount exactly and the price may have four decimals, so the only
        // thing wrong is the amount's third decimal.
        QTest::newRow("amount 3 decimals")
            << R"({"SRE_Qty":1,"SRE_Price":1.001,"SRE_Amount":1.001})"
            << ""
            << "第1行金额最多2位小数！";
        // What used to wrap: stored as 0, as a negative amount, as 0.84.
        const QString big = R"({"SRE_Qty":1,"SRE_Price":1,"SRE_Amount":%1})";
        QTest::newRow("amount 1e15") << big.arg("1e15") << ""
                                     << "第1行金额超出范围！";
        // Scaled by 10000 this is 10^19, above the largest signed 64-bit value of about 9.22 x
        // 10^18. The bound has to be applied before the number is scaled into an integer. The row
        // above sends the same value with an exponent.
        QTest::newRow("amount 10^15") << big.arg("1000000000000000") << ""
                                      << "第1行金额超出范围！";
        // Times 10000 this is 18446744073709560000, which is 8384 more than 2^64. Wrapped to 64
        // bits, 8384 ten-thousandths would remain, or 0.84 to the cent.
        QTest::newRow("amount 1844674407370956") << big.arg("1844674407370956") << ""
                                                 << "第1行金额超出范围！";
        // The head's fee of 1 does not equal this share either. The expected text is the line's
        // range message, so lines are bounded before shares are added up against the fee.
        QTest::newRow("fee share beyond") << R"({"SRE_Fre":100000000000.0001})"
                                          << R"({"SR_Fre":1})"
                                          << "第1行费用超出范围！";
        // Head fields: the document's own fee, discount and payment.
        QTest::newRow("fee at bound") << ""
                                      << R"({"SR_Fre":99999999999})"
                                      << "";
        // The goods of the base receipt are worth 1, so the row above, with a fee of 99999999999,
        // makes exactly 100000000000 due. Here the fee alone is past the bound and is named
        // itself.
        QTest::newRow("fee beyond, integer") << ""
                                             << R"({"SR_Fre":100000000001})"
                                             << "其它费用超出范围！";
        QTest::newRow("fee beyond, text") << ""
                                          << R"({"SR_Fre":"100000000000.01"})"
                                          << "其它费用超出范围！";
        // The fee is at its bound and allowed by itself, but with goods of 1 the sum due is
        // 100000000001. The total needs a bound of its own, since valid parts can add up past it.
        QTest::newRow("fee and goods beyond together") << ""
                                                       << R"({"SR_Fre":100000000000})"
                                                       << "应付货款超出范围！";
        // The goods are raised to the same 100000000000, because a discount may not exceed them.
        // Equal is allowed and leaves nothing due.
        QTest::newRow("discount at bound") << a.arg("100000000000") << R"({"SR_Disj":100000000000})"
                                           << "";
        // Also more than the goods, yet the range message is expected, so the bound comes before
        // the comparison with the goods.
        QTest::newRow("discount beyond")
            << a.arg("100000000000") << R"({"SR_Disj":100000000000.01})"
            << "折扣金额超出范围！";
        // Paying far more than the 1 that is due is no error; the surplus is kept as an advance,
        // as overPaymentIsAnAdvance shows in detail.
        QTest::newRow("paid at bound") << ""
                                       << R"({"SR_Paym":"100000000000"})"
                                       << "";
        QTest::newRow("paid beyond") << ""
                                     << R"({"SR_Paym":1e12})"
                                     << "本次实付超出范围！";
        QTest::newRow("paid 3 decimals") << ""
                                         << R"({"SR_Paym":1.001})"
                                         << "本次实付最多2位小数！";
        // Rates in per cent: the line's tax rate and the head's discount ratio.
        QTest::newRow("tax rate at bound") << R"({"SRE_Tax":"100"})"
                                           << ""
                                           << "";
        QTest::newRow("tax rate beyond") << R"({"SRE_Tax":100.01})"
                                         << ""
                                         << "第1行税率超出范围！";
        // Far too large for any 64-bit integer once scaled, so it must be refused while still a
        // floating point number.
        QTest::newRow("tax rate huge") << R"({"SRE_Tax":1e300})"
                                       << ""
                                       << "第1行税率超出范围！";
        QTest::newRow("tax rate negative") << R"({"SRE_Tax":-1})"
                                           << ""
                                           << "第1行税率不能小于零！";
        // A percent sign in the text is not stripped: the rate has to be a plain number.
        QTest::newRow("tax rate not a number") << R"({"SRE_Tax":"13%"})"
                                               << ""
                                               << "第1行税率不是有效的数字！";
        QTest::newRow("discount ratio at bound") << ""
                                                 << R"({"SR_Disr":100})"
                                                 << "";
        QTest::newRow("discount ratio beyond") << ""
                                               << R"({"SR_Disr":"100.5"})"
                                               << "折扣比率超出范围！";
        QTest::newRow("discount ratio negative") << ""
                                                 << R"({"SR_Disr":-10})"
                                                 << "折扣比率不能小于零！";
    }
    void boundsRefuseTheWholeSave() {
        QFETCH(QString, line);
        QFETCH(QString, head);
        QFETCH(QString, refusal);
        // The row's tag is part of the name, so every row has a commodity with no stock. The check
        // for zero stock after a refusal relies on it.
        const qint64 c = f.commodity(("界限" + QString(QTest::currentDataTag())).toStdString());
        Json payload = receipt(c, line, head);
        // A second, valid line: a refusal must not keep it either.
        payload["SubData"].push_back(receipt(c, R"({"SRE_Price":0,"SRE_Amount":0})")["SubData"][0]);
        // Rows that save leave their documents behind, so only the difference to this count says
        // anything about the present row.
        const long long before = f.documentCount();
        const Reply r = f.saveStock(payload);
        // The reply's message is compared only when the save failed; for a success an empty text
        // stands in, matching the empty refusal column.
        QCOMPARE(QString::fromStdString(r.state == 1 ? std::string() : r.mess), refusal);
        QCOMPARE(f.documentCount(), before + (refusal.isEmpty() ? 1 : 0));
        // The count shows that no document was kept; this shows that neither of the two lines
        // reached the stock, in quantity or in value.
        if (!refusal.isEmpty())
            QCOMPARE(f.stockOf(c, depot), std::make_pair(0LL, 0LL));
    }

    // Orders and receipts read their numbers through the same bounds.
    void ordersAndReceiptsAreBoundedToo() {
        const qint64 c = f.commodity("订单界限");
        // The order is built anew before most cases, so that a fault from one case cannot cause
        // the refusal of the next.
        Json o = order(10001, c, 1, 1);
        o["SubData"][0]["oe_SL"] = 1000000001;
        Reply r = saveOrder(o);
        QCOMPARE(QString::fromStdString(r.mess), QString("第1行数量超出范围！"));
        o = order(10001, c, 1, 1);
        // An exponent in a text is accepted as a number, so the refusal is about the range and not
        // about the format.
        o["SubData"][0]["oe_JE"] = "1e15";
        QCOMPARE(QString::fromStdString(saveOrder(o).mess), QString("第1行金额超出范围！"));
        o = order(10001, c, 1, 1);
        // A deposit is money and has two decimals at most, unlike quantities and prices with four.
        o["MainData"]["o_deposit"] = 1.005;
        QCOMPARE(QString::fromStdString(saveOrder(o).mess), QString("定金最多2位小数！"));
        o = order(10001, c, 1, 1);
        o["SubData"][0]["oe_Taxrate"] = 130;
        QCOMPARE(QString::fromStdString(saveOrder(o).mess), QString("第1行税率超出范围！"));
        o = order(10001, c, 1, 1);
        o["MainData"]["o_disr"] = "abc";
        QCOMPARE(QString::fromStdString(saveOrder(o).mess), QString("折扣比率不是有效的数字！"));
        // A line's warehouse is one of the account's, as on a stock document.
        o = order(10001, c, 1, 1);
        o["SubData"][0]["oe_depotCd"] = 987654321;
        QCOMPARE(QString::fromStdString(saveOrder(o).mess),
                 QString("商品“订单界限”的仓库不存在，无法保存！"));
        // Reuses the order of the previous case and changes only the warehouse. A negative id must
        // get the same answer as an unknown one.
        o["SubData"][0]["oe_depotCd"] = -1;
        QCOMPARE(QString::fromStdString(saveOrder(o).mess),
                 QString("商品“订单界限”的仓库不存在，无法保存！"));
        // Rates are kept as the numbers read.
        o = order(10001, c, 1, 1);
        // Both rates are sent as text, one with a trailing zero and one with blanks around it. The
        // reply must hold the numbers 13.5 and 95, not the strings.
        o["SubData"][0]["oe_Taxrate"] = "13.50";
        o["MainData"]["o_disr"] = " 95 ";
        r = saveOrder(o);
        QVERIFY2(r.state == 1, r.mess.c_str());
        QCOMPARE(r.val.value("o_disr", Json()), Json(95));
        QCOMPARE(r.val["SubData"][0].value("oe_Taxrate", Json()), Json(13.5));

        // A payment that writes off nothing, its list being empty, so the amount one cent above
        // the bound is the only thing to refuse.
        const Json pay = {{"MainData",
                           {{"F_ReCode", "10011"},
                            {"F_ID", 0},
                            {"F_CustID", supplier},
                            {"F_date", "2026-02-01"},
                            {"F_HXList", ""},
                            {"F_Disj", 0}}},
                          {"SubData", Json::array({{{"FE_Account", "1 现金"},
                                                    {"FE_Amount", 100000000000.01},
                                                    {"FE_ReCode", 10011},
                                                    {"FE_ID", 0}}})},
                          {"IsAuditing", false}};
        r = f.call("finance_model/insertFnncM", wire::DumpCompact(pay));
        QCOMPARE(QString::fromStdString(r.mess), QString("第1行结算金额超出范围！"));
    }

    // Quantities above 0 (the kind gives the direction), prices and amounts not below 0, no
    // discount above the goods.
    void signsAndDiscountAreChecked_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("refusal");
        // The negative amount equals -1 x 1, so quantity, price and amount agree with each other
        // and only the sign is wrong.
        QTest::newRow("negative qty")
            << R"({"SRE_Qty":-1,"SRE_CostQty":-1,"SRE_Amount":-1,"SRE_Price":1})"
            << ""
            << "第1行数量必须大于零！";
        // Wrong in two ways, and the message about decimals is expected: the number's form is
        // checked before its sign.
        QTest::newRow("negative fractional qty") << R"({"SRE_Qty":-1.00005,"SRE_Amount":-1})"
                                                 << ""
                                                 << "第1行数量最多4位小数！";
        // The client's base quantity of 5 must not rescue a line whose own quantity is 0.
        QTest::newRow("zero qty") << R"({"SRE_Qty":0,"SRE_CostQty":5})"
                                  << ""
                                  << "第1行数量必须大于零！";
        // Quantity x price would be -1 against an amount of 0, but the sign of the price is
        // reported first.
        QTest::newRow("negative price") << R"({"SRE_Qty":1,"SRE_Price":-1,"SRE_Amount":0})"
                                        << ""
                                        << "第1行单价不能小于零！";
        QTest::newRow("negative amount") << R"({"SRE_Qty":1,"SRE_Price":0,"SRE_Amount":-1})"
                                         << ""
                                         << "第1行金额不能小于零！";
        // Goods of 10 with a discount of 30 would make the document worth -20.
        QTest::newRow("discount above goods") << R"({"SRE_Qty":1,"SRE_Price":10,"SRE_Amount":10})"
                                              << R"({"SR_Disj":30})"
                                              << "折扣金额不能大于商品金额！";
        QTest::newRow("negative discount") << ""
                                           << R"({"SR_Disj":-1})"
                                           << "折扣金额不能小于零！";
    }
    void signsAndDiscountAreChecked() {
        QFETCH(QString, line);
        QFETCH(QString, head);
        QFETCH(QString, refusal);
        const qint64 c = f.commodity(("符号" + QString(QTest::currentDataTag())).toStdString());
        const long long before = f.documentCount();
        const Reply r = f.saveStock(receipt(c, line, head));
        // Every row here is refused, so the message is compared directly and the document count
        // must not move.
        QCOMPARE(QString::fromStdString(r.mess), refusal);
        QCOMPARE(f.documentCount(), before);
    }

    // Orders and stock documents book to a partner of the account, or to none: an id of
    // nobody, or of another account's partner, would leave money open that no one can settle.
    void partnerIsOneOfTheAccount_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("who");
        // Two stock kinds and two order kinds, each with three bad partners, give twelve rows. The
        // order kinds send the partner in another field, so both paths need the check.
        for (int kind : {10002, 10005, 10001, 10004})
            for (const char* who : {"unknown", "negative", "other account"})
                QTest::newRow(qPrintable(QString("%1 %2").arg(kind).arg(who))) << kind << who;
    }
    void partnerIsOneOfTheAccount() {
        QFETCH(int, kind);
        QFETCH(QString, who);
        qint64 partner = who == "negative" ? -1 : 987654321;
        if (who == "other account") {
            // Created once and kept for the remaining kinds. The partner is written straight to
            // the database under the other account, so its id exists in the table and only the
            // account tells it apart from a valid one.
            if (otherPartner == 0) {
                const qint64 other = f.service.addAccount("13900000077", "别家", "店主", "pass");
                QVERIFY(other > 0);
                store::Db db(f.dbPath);
                otherPartner = std::stoll(
                    store::UpsertCacheRow(db.handle(), other, 1021, {{"CU_Name", "别家客户"}}));
            }
            partner = otherPartner;
        }
        const qint64 c = f.commodity(("伙伴" + QString(QTest::currentDataTag())).toStdString());
        const bool isOrder = kind == 10001 || kind == 10004;
        // The partner given here does not matter, as it is overwritten below with the one under
        // test.
        Json p = isOrder
                     ? order(kind, c, 1, 1)
                     : LedgerFixture::stockPayload(kind, 0, "2026-02-01", 0, {{c, depot, 1, 1}});
        p["MainData"][isOrder ? "o_supp_cd" : "SR_SuppID"] = partner;
        const long long before = f.documentCount();
        const Reply r = isOrder ? saveOrder(p) : f.saveStock(p);
        // All three cases get the same text, so an id belonging to another account is answered
        // like one that does not exist.
        QCOMPARE(QString::fromStdString(r.mess), QString("往来单位不存在，可能已被删除！"));
        QCOMPARE(f.documentCount(), before);
        // The account's own partner and no partner at all still save.
        p["MainData"][isOrder ? "o_supp_cd" : "SR_SuppID"] = kind == 10005 ? customer : supplier;
        // The same payload with only the partner changed has to save, which proves that the
        // partner was the sole reason for the refusal. For 10005 this also saves a stock-out of a
        // commodity that was never received.
        QVERIFY2((isOrder ? saveOrder(p) : f.saveStock(p)).state == 1, "own partner");
        if (!isOrder) {
            // Id 0 means no partner and is tested for stock documents only.
            p["MainData"]["SR_SuppID"] = 0;
            QVERIFY2(f.saveStock(p).state == 1, "no partner");
        }
    }

    // The line's unit and the commodity's unit text decide the base quantity, whatever the
    // client computed.
    void baseQuantityFromTheUnitFactor() {
        // The unit text makes one 提 equal to 12 of the base unit 盒.
        const qint64 c = f.put(
            1002,
            {{"c_Name", "纸巾"}, {"c_isUnt", 1}, {"c_Units", "盒(12:提)"}, {"c_UnitsBase", "盒"}});
        // The client claims 48 base units for 2 提. The service has to compute 2 x 12 = 24 and
        // ignore the claim.
        Reply r = f.saveStock(receipt(
            c,
            R"({"SRE_Qty":2,"SRE_CmUnt":"提","SRE_CostQty":48,"SRE_BQty":48,"SRE_Price":10,"SRE_Amount":20})"));
        QVERIFY2(r.state == 1, r.mess.c_str());
        QCOMPARE(f.stockOf(c, depot), std::make_pair(24 * kS, 20 * kS));
        // The reply must carry the recomputed figure as well, or the client would go on showing
        // its own 48.
        QCOMPARE(r.val["SubData"][0].value("SRE_CostQty", 0.0), 24.0);
        // The base unit and a blank unit count 1.
        QVERIFY(
            f
                .saveStock(receipt(
                    c,
                    R"({"SRE_Qty":3,"SRE_CmUnt":"盒","SRE_CostQty":1,"SRE_Price":0,"SRE_Amount":0})"))
                .state == 1);
        // The 24 from before plus 3 in the base unit. The client's base quantity of 1 would have
        // given 25.
        QCOMPARE(f.stockOf(c, depot).first, 27 * kS);
        r = f.saveStock(receipt(c, R"({"SRE_Qty":1,"SRE_CmUnt":"箱"})"));
        QCOMPARE(QString::fromStdString(r.mess),
                 QString("第1行的单位“箱”不是商品“纸巾”的计量单位！"));
        // An order line in 提 is received in full by 24 盒.
        Json o = order(10001, c, 2, 10);
        // Two 提 are 24 盒 again, and again the order claims 48. Were 48 kept, receiving 24 would
        // leave the line half open.
        o["SubData"][0]["oe_Unit"] = "提";
        o["SubData"][0]["oe_BSL"] = 48;
        const Reply saved = saveOrder(o);
        QVERIFY2(saved.state == 1, saved.mess.c_str());
        const qint64 oid = saved.val.value("o_ID", 0LL);
        const Json line = saved.val["SubData"][0];
        QCOMPARE(line.value("oe_BSL", 0.0), 24.0);
        LedgerFixture::Line l{c, depot, 24, 20};
        // The link to the order line is what lets the receipt count towards it; the order's own id
        // is passed separately to stockPayload.
        l.orderLine = line.value("oe_ID", 0LL);
        r = f.saveStock(
            LedgerFixture::stockPayload(10002, 0, "2026-02-02", supplier, {l}, false, "", oid));
        QVERIFY2(r.state == 1, r.mess.c_str());
        // Read back from the service, not taken from the earlier reply, since it is the receipt
        // that closes the order: 24 received of 24 ordered, both in base units.
        QCOMPARE(f.call("Order_model/readDataRowE", std::to_string(oid)).val.value("o_IsEnd", 0),
                 1);
    }

    // |amount - qty x price| may be at most |qty| x 0.005 + 0.005.
    void amountMatchesQuantityTimesPrice_data() {
        QTest::addColumn<double>("qty");
        QTest::addColumn<double>("price");
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("saved");
        QTest::newRow("typed amount, rounded price") << 3.0 << 3.33 << 10.00 << true;
        QTest::newRow("exact") << 3.0 << 3.33 << 9.99 << true;
        // 3 x 3.33 = 9.99 and the tolerance is 3 x 0.005 + 0.005 = 0.02, so 10.01 is exactly at
        // the limit and still saved. The next row is off by 0.03 and refused.
        QTest::newRow("at the tolerance") << 3.0 << 3.33 << 10.01 << true;
        QTest::newRow("beyond the tolerance") << 3.0 << 3.33 << 10.02 << false;
        QTest::newRow("fractional quantity") << 0.5 << 2.0 << 1.0 << true;
        QTest::newRow("amount of another price") << 1.0 << 10.0 << 11.0 << false;
        // The product is 333.30 and the amount is off by 0.03. The tolerance grows with the
        // quantity, here to 5.005, because a rounding in the price is multiplied by it.
        QTest::newRow("large quantity, small rounding") << 1000.0 << 0.3333 << 333.33 << true;
        QTest::newRow("no price, no amount") << 5.0 << 0.0 << 0.0 << true;
    }
    void amountMatchesQuantityTimesPrice() {
        QFETCH(double, qty);
        QFETCH(double, price);
        QFETCH(double, amount);
        QFETCH(bool, saved);
        const qint64 c = f.commodity(("金额" + QString(QTest::currentDataTag())).toStdString());
        Json p = receipt(c, "");
        // The numbers are set directly instead of through a patch text, so they reach the payload
        // as the same doubles the data row holds.
        p["SubData"][0]["SRE_Qty"] = qty;
        p["SubData"][0]["SRE_Price"] = price;
        p["SubData"][0]["SRE_Amount"] = amount;
        const Reply r = f.saveStock(p);
        QCOMPARE(r.state == 1, saved);
        if (!saved)
            QCOMPARE(QString::fromStdString(r.mess), QString("第1行金额与数量乘以单价不符！"));
    }

    // The lines' fee shares must add up to the document's fee; none sent: the service spreads
    // it by the amounts. The stock takes amount + share, to the cent.
    void feeSharesAddUpToTheFee_data() {
        QTest::addColumn<QString>("shares"); // per line, "" = none sent
        QTest::addColumn<double>("fee");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<long long>("valueA"); // stock value of the first line's commodity
        QTest::addColumn<long long>("valueB");
        QTest::newRow("sent shares") << "10,20" << 30.0 << "" << 110LL << 220LL;
        // The goods are worth 100 and 200, so a fee of 30 splits into 30 x 100 / 300 = 10 and 20,
        // the same result as the shares sent in the row above.
        QTest::newRow("none sent, spread by amount") << "" << 30.0 << "" << 110LL << 220LL;
        QTest::newRow("a share above the fee")
            << "500,0" << 30.0 << "各行的费用分摊合计与其它费用不符！" << 0LL << 0LL;
        // Shares of 5 + 5 against a fee of 0 would raise the stock value by 10 that the document
        // does not charge.
        QTest::newRow("shares without a fee")
            << "5,5" << 0.0 << "各行的费用分摊合计与其它费用不符！" << 0LL << 0LL;
        // The shares add up to exactly 30. Each line's cost is then rounded to the cent: 109.9999
        // becomes 110.00 and 220.0001 becomes 220.00.
        QTest::newRow("shares at 4 places") << "9.9999,20.0001" << 30.0 << "" << 110LL << 220LL;
    }
    void feeSharesAddUpToTheFee() {
        QFETCH(QString, shares);
        QFETCH(double, fee);
        QFETCH(QString, refusal);
        QFETCH(long long, valueA);
        QFETCH(long long, valueB);
        const QString tag = QTest::currentDataTag();
        const qint64 a = f.commodity(("费用甲" + tag).toStdString());
        const qint64 b = f.commodity(("费用乙" + tag).toStdString());
        Json p = LedgerFixture::stockPayload(10002, 0, "2026-02-03", supplier,
                                             {{a, depot, 1, 100}, {b, depot, 2, 200}});
        p["MainData"]["SR_Fre"] = fee;
        // Skipping empty parts matters for the row with no shares. Otherwise the empty text would
        // give one empty part, which converts to 0 and would be sent as a share, and the service
        // would no longer have to spread the fee.
        const QStringList s = shares.split(',', Qt::SkipEmptyParts);
        for (int i = 0; i < s.size(); ++i)
            p["SubData"][i]["SRE_Fre"] = s[i].toDouble();
        const Reply r = f.saveStock(p);
        QCOMPARE(QString::fromStdString(r.state == 1 ? std::string() : r.mess), refusal);
        // A refused row expects 0 here, which holds because both commodities are new for each row.
        QCOMPARE(f.stockOf(a, depot).second, valueA * kS);
        QCOMPARE(f.stockOf(b, depot).second, valueB * kS);
        if (refusal.isEmpty()) {
            // Holds for the four-decimal row too: 9.9999 was sent and 10 comes back, so the share
            // is returned rounded to the cent.
            QCOMPARE(r.val["SubData"][0].value("SRE_Fre", 0.0), 10.0);
            QCOMPARE(r.val.value("SR_Amount", 0.0), 300.0 + fee);
        }
    }

    // A fee of 10 on three equal lines: shares of whole cents that still add up to 10.
    void feeSpreadKeepsEveryCent() {
        const qint64 c = f.commodity("三分");
        const qint64 d = f.commodity("三分二");
        const qint64 e = f.commodity("三分三");
        Json p =
            LedgerFixture::stockPayload(10002, 0, "2026-02-03", supplier,
                                        {{c, depot, 1, 1}, {d, depot, 1, 1}, {e, depot, 1, 1}});
        p["MainData"]["SR_Fre"] = 10;
        const Reply r = f.saveStock(p);
        QVERIFY2(r.state == 1, r.mess.c_str());
        const long long sum =
            f.stockOf(c, depot).second + f.stockOf(d, depot).second + f.stockOf(e, depot).second;
        // Goods of 3 x 1 plus the fee of 10. A third of 10 is 3.33 in whole cents, and three of
        // those make only 9.99, so one line has to take the last cent.
        QCOMPARE(sum, 13 * kS);
        // The first line gets a share of 3.34 and is worth 1 + 3.34 = 4.34, the others 1 + 3.33 =
        // 4.33.
        QCOMPARE(f.stockOf(c, depot).second, 43400LL); // the cent left over
        QCOMPARE(f.stockOf(d, depot).second, 43300LL);
    }

    // Goods 300 + fee 30 - discount 15: the supplier is owed 315 and the stock is worth 315,
    // the discount spread over the lines by their amounts like the fee.
    void discountLowersTheCost() {
        const qint64 a = f.commodity("折扣甲");
        const qint64 b = f.commodity("折扣乙");
        // A partner of its own, because the balance is compared as an absolute figure and the
        // shared supplier already carries other documents.
        const qint64 partner = f.partner("折扣供应商");
        Json p = LedgerFixture::stockPayload(10002, 0, "2026-02-04", partner,
                                             {{a, depot, 1, 100}, {b, depot, 2, 200}});
        p["MainData"]["SR_Fre"] = 30;
        p["MainData"]["SR_Disj"] = 15;
        const Reply r = f.saveStock(p);
        QVERIFY2(r.state == 1, r.mess.c_str());
        QCOMPARE(r.val.value("SR_Amount", 0.0), 315.0);
        QCOMPARE(balance(partner, BK::Payable), 315 * kS);
        // The fee adds 10 and 20 to the lines, and the discount takes off 15 x 100 / 300 = 5 and
        // 10. That gives 100 + 10 - 5 = 105 and 200 + 20 - 10 = 210.
        QCOMPARE(f.stockOf(a, depot).second, 105 * kS);
        QCOMPARE(f.stockOf(b, depot).second, 210 * kS);
        QCOMPARE(r.val["SubData"][1].value("SRE_CostAmount", 0.0), 210.0);
        // A sale takes the discounted cost.
        const qint64 sale = f.stock(10005, "2026-02-05", {{b, depot, 1, 0}});
        QVERIFY(sale);
        // One of the two pieces worth 210 costs 105.00. This figure is in cents, not in units of
        // 1/kS like the stock value.
        QCOMPARE(f.lineCost(sale), 10500LL);
    }

    // Paying more than is due leaves the surplus with the partner as an open item, on both
    // sides; saving again without it, or deleting, takes it away.
    void overPaymentIsAnAdvance_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("side"); // 0 payable, 1 receivable
        QTest::newRow("stock-in paid 150 of 100") << 10002 << 0;
        QTest::newRow("stock-out received 150 of 100") << 10005 << 1;
    }
    void overPaymentIsAnAdvance() {
        QFETCH(int, kind);
        QFETCH(int, side);
        const BK bk = side == 0 ? BK::Payable : BK::Receivable;
        const qint64 c = f.commodity(("多付" + QString::number(kind)).toStdString());
        const qint64 partner = f.partner(("多付伙伴" + QString::number(kind)).toStdString());
        // Puts ten pieces in stock beforehand so that the stock-out row has something to take; the
        // stock-in row runs the same step.
        QVERIFY(f.stock(10002, "2026-02-06", {{c, depot, 10, 50}}));
        const Json p = LedgerFixture::stockPayload(kind, 0, "2026-02-07", partner,
                                                   {{c, depot, 1, 100}}, false, "", 0, 0, 150);
        const Reply r = f.saveStock(p);
        QVERIFY2(r.state == 1, r.mess.c_str());
        const qint64 id = r.val.value("SR_ID", 0LL);
        // 100 due less 150 paid. The sign is the same on both sides: a negative payable is money
        // the supplier holds for us, a negative receivable is money we hold for the customer.
        QCOMPARE(balance(partner, bk), -50 * kS);
        // Reads the open item table directly on a fresh connection at each call. It returns the
        // unsettled rest of every item on the credit side, without filtering zeros, so an empty
        // result means the row itself is gone.
        auto creditItems = [&] {
            store::Db db(f.dbPath);
            store::Stmt q(db, "SELECT amount - settled FROM ledger_open_item WHERE account_id = "
                              "? AND partner_id = ? AND direction = -1");
            q.bind(1, static_cast<std::int64_t>(f.account))
                .bind(2, static_cast<std::int64_t>(partner));
            std::vector<long long> open;
            while (q.step())
                open.push_back(q.integer(0));
            return open;
        };
        QCOMPARE(creditItems(), std::vector<long long>{50 * kS});
        // Saved again with less paid: the surplus follows, then goes.
        Json again = p;
        // With the ids and the code from the reply, the save replaces the stored document and its
        // line. The balance of -20 below would not come out if a second document had been added.
        again["MainData"]["SR_ID"] = id;
        again["MainData"]["SR_Code"] = r.val.value("SR_Code", std::string());
        again["SubData"][0]["SRE_ID"] = r.val["SubData"][0].value("SRE_ID", 0LL);
        again["MainData"]["SR_Paym"] = 120;
        QVERIFY(f.saveStock(again).state == 1);
        QCOMPARE(balance(partner, bk), -20 * kS);
        QCOMPARE(creditItems(), std::vector<long long>{20 * kS});
        again["MainData"]["SR_Paym"] = 100;
        QVERIFY(f.saveStock(again).state == 1);
        QCOMPARE(balance(partner, bk), 0LL);
        // Paid exactly, there must be no credit item left at all, not even one of amount 0.
        QVERIFY(creditItems().empty());
        // The surplus is brought back first so that the deletion has an open item to remove.
        again["MainData"]["SR_Paym"] = 150;
        QVERIFY(f.saveStock(again).state == 1);
        QCOMPARE(f.undo(id, true).state, 1);
        QCOMPARE(balance(partner, bk), 0LL);
        QVERIFY(creditItems().empty());
    }

    // A supplier refunding more than a return is worth is owed the surplus back: an open item
    // of the return that a later payment writes off.
    void returnRefundedTooMuchIsPaidBack() {
        const qint64 c = f.commodity("多退");
        const qint64 partner = f.partner("多退供应商");
        // Goods have to be received before one of them can be returned.
        QVERIFY(f.stock(10002, "2026-02-09", {{c, depot, 5, 50}}));
        const Reply ret = f.saveStock(LedgerFixture::stockPayload(
            10003, 0, "2026-02-10", partner, {{c, depot, 1, 100}}, false, "", 0, 0, 150));
        QVERIFY2(ret.state == 1, ret.mess.c_str());
        // The return lowers what we owe by 100 and the refund of 150 raises it by the same, so 50
        // is left owing to the supplier.
        QCOMPARE(balance(partner, BK::Payable), 50 * kS);
        const Reply open = f.call("Storage_model/CustFinance",
                                  wire::DumpCompact(Json{{"CU_ID", std::to_string(partner)},
                                                         {"ReCode", "10002,10003"},
                                                         {"CReCode", "10050"}}));
        // Exactly one item may be listed for this partner, and the next check ties it to the
        // return by its document code.
        QVERIFY(open.val.is_array() && open.val.size() == 1);
        QCOMPARE(open.val[0].value("单据编号", std::string()),
                 ret.val.value("SR_Code", std::string()));
        QCOMPARE(open.val[0].value("未核销金额", 0.0), 50.0);
        const std::string item = std::to_string(open.val[0].value("CF_ID", 0LL));
        // The write-off list is JSON text inside the JSON payload, so it is dumped separately. Its
        // key is FEID_ followed by the id of the open item, and its value of 50 equals both the
        // open amount and the payment.
        const Json pay = {{"MainData",
                           {{"F_ReCode", "10011"},
                            {"F_ID", 0},
                            {"F_CustID", partner},
                            {"F_date", "2026-02-11"},
                            {"F_HXList", wire::DumpCompact(Json{{"FEID_" + item, "50"}})},
                            {"F_Disj", 0}}},
                          {"SubData", Json::array({{{"FE_Account", "1 现金"},
                                                    {"FE_Amount", 50},
                                                    {"FE_ReCode", 10011},
                                                    {"FE_ID", 0}}})},
                          {"IsAuditing", false}};
        const Reply paid = f.call("finance_model/insertFnncM", wire::DumpCompact(pay));
        QVERIFY2(paid.state == 1, paid.mess.c_str());
        QCOMPARE(balance(partner, BK::Payable), 0LL);
        // Written off, the surplus keeps the return from being deleted.
        QCOMPARE(f.undo(ret.val.value("SR_ID", 0LL), true).state, 0);
    }

    // An order line cannot be cut below what its stock documents took.
    void orderLineNotBelowWhatWasReceived() {
        const qint64 c = f.commodity("订单改小");
        const Reply saved = saveOrder(order(10001, c, 10, 8));
        QVERIFY2(saved.state == 1, saved.mess.c_str());
        const qint64 oid = saved.val.value("o_ID", 0LL);
        const qint64 line = saved.val["SubData"][0].value("oe_ID", 0LL);
        const std::string code = saved.val.value("o_code", std::string());
        // Six of the ten ordered, at the order's price: 6 x 8 = 48.
        LedgerFixture::Line l{c, depot, 6, 48};
        l.orderLine = line;
        const Reply in = f.saveStock(
            LedgerFixture::stockPayload(10002, 0, "2026-02-08", supplier, {l}, false, "", oid));
        QVERIFY2(in.state == 1, in.mess.c_str());
        // Sends the saved order's ids with quantity 5, one less than the 6 received.
        Reply r = saveOrder(order(10001, c, 5, 8, line, oid, code));
        QCOMPARE(QString::fromStdString(r.mess),
                 QString("第1行数量不能小于已入库的数量6（基本单位）！"));
        // Reads the order again to show that the refused edit left the stored quantity at 10.
        QCOMPARE(f.call("Order_model/readDataRowE", std::to_string(oid))
                     .val["SubData"][0]
                     .value("oe_SL", 0.0),
                 10.0);
        // Cutting to exactly the 6 received is allowed. Nothing is then left to deliver, so this
        // save itself must mark the order as ended.
        r = saveOrder(order(10001, c, 6, 8, line, oid, code));
        QVERIFY2(r.state == 1, r.mess.c_str());
        QCOMPARE(r.val.value("o_IsEnd", 0), 1);
    }
};

// Gives the test an application object without a GUI, so it runs without a display. The moc file
// is included below because a class with Q_OBJECT is defined in this source file.
QTEST_GUILESS_MAIN(TestLedgerChecks)
#include "tst_ledger_checks.moc"
