// The cost adjustment screen against the demo shop's service: amounts typed, serials picked,
// saved, loaded, audited; the stock value is read back from the store.
#include "../ledger/LedgerFixture.h"
#include "../trade/StockScreenFixture.h"
#include "inventory/TFFCostAdjustment.h"
#include "inventory/TFFCostAdjustmentList.h"

#include <QDateEdit>

namespace {

// Quantities and values in the store are whole numbers in units of 1/10000, so an amount of 5 is
// stored as 50000.
constexpr long long kS = 10000;

} // namespace

// The tests share one StockDay: started once, reset before each test and stopped at the end. They
// measure stock before and after an action and compare the difference, so stock left by another
// test does not disturb them.
class TestCostAdjustment : public QObject {
    Q_OBJECT
    StockDay day;
    // Looked up by name in initTestCase; the helpers below depend on it.
    qint64 mainId = 0;

    // Opens the store for this one reading and returns quantity and value as a pair, so one
    // comparison covers both.
    std::pair<long long, long long> stock(const QString& cid) {
        store::Db db((day.fx.service.dataDir() + "/quillo.db").toStdString());
        const auto b = store::ledger::StockOf(db, 1, cid.toLongLong(), mainId);
        return {b.qty, b.value};
    }
    // Books stock dated 2026-01-05, a day before the date open() sets, so the goods are there when
    // the adjustment applies.
    bool receive(const QString& cid, double qty, double amount, const std::string& serials = {}) {
        Json p = LedgerFixture::stockPayload(10002, 0, "2026-01-05", 0,
                                             {{cid.toLongLong(), mainId, qty, amount, serials}});
        p["SubData"][0]["SRE_CmUnt"] = "";
        std::string out;
        return core::SaveUpAllData(wire::DumpCompact(p), out);
    }
    // An empty parameter starts a new document; one with an ID and type "edt" loads a stored one.
    inventory::TFFCostAdjustment* open(const QString& param = QString()) {
        auto* s = day.open<inventory::TFFCostAdjustment>(param);
        s->ADT_Yd->setDate(QDate(2026, 1, 6));
        return s;
    }
    // The commodity is picked before the amount is typed. Returns bool because QVERIFY would leave
    // only this helper, not the test that called it.
    static bool line(inventory::TFFCostAdjustment* s, int row, const QString& id,
                     const QString& amount) {
        if (!StockDay::pickInto(s, row, id))
            return false;
        s->SetCells(QStringLiteral("调整金额"), row, amount);
        return true;
    }

private slots:
    void initTestCase() {
        QVERIFY(day.start());
        mainId = day.idOf(1005, "d_ID", "d_dname", QStringLiteral("主仓库")).toLongLong();
        QVERIFY(mainId > 0);
    }
    void init() { day.reset(); }
    void cleanupTestCase() { day.stop(); }

    void adjustsValueNotQuantity() {
        const QString tea = day.idOf(1002, "c_ID", "c_Py", QStringLiteral("TYLC"));
        QVERIFY(receive(tea, 10, 20));
        const auto before = stock(tea);
        auto* s = open();
        QVERIFY(line(s, 1, tea, QStringLiteral("5")));
        QVERIFY2(s->SaveCostAdjustment(false, false), qPrintable(day.messages.join('|')));
        // Only the value moves: 5 becomes 50000 units while the quantity half of the pair stays as
        // it was.
        QCOMPARE(stock(tea), std::make_pair(before.first, before.second + 5 * kS));
        QCOMPARE(s->InputState, core::isEdit);
        QVERIFY(!s->ADT_Yd->isEnabled());
        // Kept because the next open() replaces s, and the stored document is found again by this
        // ID.
        const QString id = s->qCID;

        // Loaded again and changed to 3.00: the stored 5.00 is taken back by the service.
        s = open(QStringLiteral("{ID:%1,type:\"edt\"}").arg(id));
        QCOMPARE(s->GetCells(QStringLiteral("调整金额"), 1), QStringLiteral("5"));
        QVERIFY(!s->ADT_Yd->isEnabled());
        s->SetCells(QStringLiteral("调整金额"), 1, QStringLiteral("3"));
        // A second line marked deleted stays out of the total.
        QVERIFY(line(s, 2, tea, QStringLiteral("100")));
        s->SetCells(QStringLiteral("del"), 2, QStringLiteral("DEL"));
        QCOMPARE(s->SumAdjustments(), 3.0);
        QVERIFY(s->SaveCostAdjustment(false, true));
        // The new amount replaces the stored one: the value ends 3 above the start, not 5 + 3 = 8.
        QCOMPARE(stock(tea), std::make_pair(before.first, before.second + 3 * kS));
        QCOMPARE(s->InputState, core::isAuditing);
        QVERIFY(!s->ASG_M->IsCellEditable(s->GetColIdx(QStringLiteral("调整金额")), 1));
        // On an audited document the same call takes the audit back, so the screen is editable
        // again and the button offers 审核 once more.
        s->Audit();
        QCOMPARE(s->InputState, core::isEdit);
        QCOMPARE(s->AGB_Auditing->text(), QStringLiteral("审核"));
        s->ANewClick();
        QVERIFY(s->ADT_Yd->isEnabled());
        QCOMPARE(s->AGB_Auditing->property("Tag").toInt(), 0);
    }

    void staffIsRequired() {
        const QString tea = day.idOf(1002, "c_ID", "c_Py", QStringLiteral("TYLC"));
        auto* s = open();
        QVERIFY(line(s, 1, tea, QStringLiteral("1")));
        // No staff member chosen: the save has to be refused with a message naming the field,
        // before any stock value changes.
        s->ACB_User->setCurrentIndex(-1);
        const auto before = stock(tea);
        QVERIFY(!s->SaveCostAdjustment(false, false));
        QVERIFY(day.messages.join('|').contains(QStringLiteral("经手人")));
        QCOMPARE(stock(tea), before);
    }

    void listShowsAndDeletes() {
        const QString milk = day.idOf(1002, "c_ID", "c_Py", QStringLiteral("KSFBHC"));
        QVERIFY(receive(milk, 10, 20));
        auto* s = open();
        // April dates keep these two documents apart from those the other tests date in January.
        s->ADT_Yd->setDate(QDate(2026, 4, 1));
        QVERIFY(line(s, 1, milk, QStringLiteral("-2.5")));
        // With the first argument true the screen is ready for another document after the save, so
        // row 1 can be filled again below. A negative amount is accepted and lowers the value.
        QVERIFY(s->SaveCostAdjustment(true, false));
        s->ADT_Yd->setDate(QDate(2026, 4, 2));
        QVERIFY(line(s, 1, milk, QStringLiteral("1")));
        QVERIFY(s->SaveCostAdjustment(true, false));
        const auto before = stock(milk);

        // The list gets a window of its own in place of the entry screen's; s is not used after
        // this point.
        day.window = std::make_unique<QWidget>();
        auto* lay = new QVBoxLayout(day.window.get());
        auto* list = new inventory::TFFCostAdjustmentList(day.window.get());
        lay->addWidget(list);
        day.window->show();
        list->ACreate(QString());
        list->ADT_S->setDate(QDate(2026, 4, 1));
        // Sets both the visible name and the id kept in Tag, as a picked commodity has both.
        list->AEDT_Cmmdt->setText(QStringLiteral("康师傅冰红茶"));
        list->AEDT_Cmmdt->setProperty("Tag", milk.toLongLong());
        list->QueryData();
        auto cells = [list](const char* field) {
            QStringList out;
            for (int r = list->ASG_Tp->FirstDataRow(); r <= list->ASG_Tp->LastDataRow(); ++r)
                out << list->GetCells(QLatin1String(field), r);
            return out;
        };
        QCOMPARE(cells("SR_Amount"), QStringList({"-2.5", "1"}));
        QCOMPARE(cells("SR_DeptNm"), QStringList({"主仓库", "主仓库"}));
        QCOMPARE(cells("SR_State"), QStringList({"库存成本调整单", "库存成本调整单"}));
        list->delOneRow(list->ASG_Tp->FirstDataRow());
        QCOMPARE(cells("SR_Amount"), QStringList({"1"}));
        // Deleting the -2.5 document gives its amount back: 2.5 * 10000 = 25000 units. The
        // starting value was read after both saves, so it already included the loss.
        QCOMPARE(stock(milk), std::make_pair(before.first, before.second + 25000));
    }

    // Three serials picked on one line: three lines sharing the amount to the cent; a line
    // still showing 请选择 cannot be saved.
    void serialsSplitTheAmount() {
        const QString power = day.idOf(1002, "c_ID", "c_Py", QStringLiteral("CDB"));
        QVERIFY(receive(power, 3, 180, "P1,P2,P3"));
        auto* s = open();
        QVERIFY(line(s, 1, power, QStringLiteral("10")));
        QCOMPARE(s->GetCells(QStringLiteral("序列号"), 1), QStringLiteral("请选择"));
        // The clerk's answer to the question about incomplete lines: no, so nothing is saved.
        day.answer = false;
        QVERIFY(!s->SaveCostAdjustment(false, false));
        QVERIFY(day.asked.join('|').contains(QStringLiteral("行信息不完整不能保存")));
        day.answer = true;
        // Stands in for the serial picker dialog. Each pick is the serial, a space and its
        // warehouse, with commas between picks; returning true means the choice was confirmed.
        workspace::DocumentEntryHooks().selectSerials = [](QWidget*, const QString&, const QString&,
                                                           QString& list, const QString&) {
            list = QStringLiteral("P1 主仓库,P2 主仓库,P3 主仓库");
            return true;
        };
        s->PickCostSerials(1);
        QStringList serials, amounts;
        for (int r = 1; r <= 3; ++r) {
            serials << s->GetCells(QStringLiteral("序列号"), r);
            amounts << s->GetCells(QStringLiteral("调整金额"), r);
        }
        QCOMPARE(serials, QStringList({"P1", "P2", "P3"}));
        // 10.00 does not divide by three in cents, so the first line takes the spare cent: 3.34 +
        // 3.33 + 3.33 = 10.00.
        QCOMPARE(amounts, QStringList({"3.34", "3.33", "3.33"}));
        QCOMPARE(s->SumAdjustments(), 10.0);
        // Picking P1 again on a new line leaves it out: it is on a line already.
        s->AddGridRow();
        QVERIFY(line(s, 4, power, QStringLiteral("1")));
        workspace::DocumentEntryHooks().selectSerials = [](QWidget*, const QString&, const QString&,
                                                           QString& list, const QString&) {
            list = QStringLiteral("P1 主仓库");
            return true;
        };
        s->PickCostSerials(4);
        QCOMPARE(s->GetCells(QStringLiteral("序列号"), 4), QStringLiteral("请选择"));
        // The line still lacks a serial, so it is removed to leave three complete lines for the
        // save.
        s->delGridRow(4);
        const auto before = stock(power);
        QVERIFY2(s->SaveCostAdjustment(false, false), qPrintable(day.messages.join('|')));
        QCOMPARE(stock(power), std::make_pair(before.first, before.second + 10 * kS));
    }
};

QTEST_MAIN(TestCostAdjustment)
#include "tst_CostAdjustment.moc"
