// The stock transfer screen against the demo shop's service: lines typed and picked as a clerk
// would, saved, loaded again, audited; what the warehouses then hold is read from the store.
#include "../ledger/LedgerFixture.h"
#include "../trade/StockScreenFixture.h"
#include "inventory/TFFDepotTo.h"
#include "inventory/TFFDepotToList.h"
#include "store/SerialStock.h"

#include <QDateEdit>
#include <QMenu>

namespace {

// The store keeps quantities as whole numbers in units of 1/10000, so 3 pieces are 30000.
constexpr long long kS = 10000;

} // namespace

// Each test enters a transfer on the real screen, saves it through the service and then reads the
// warehouses straight from the store, so the screen's own view is not taken as proof. The StockDay
// is shared and reset before each test. Stock is compared with a reading taken just before, not
// with fixed totals.
class TestDepotTo : public QObject {
    Q_OBJECT
    StockDay day;
    // Both are looked up by name in initTestCase; a zero there stops the run before a test can use
    // them.
    qint64 mainId = 0, shopId = 0;

    std::string dbPath() const { return (day.fx.service.dataDir() + "/quillo.db").toStdString(); }
    // Reads one commodity in one warehouse. Opening the store anew for each reading shows what the
    // service has written by then.
    std::pair<long long, long long> stock(const QString& cid, qint64 depot) {
        store::Db db(dbPath());
        const auto b = store::ledger::StockOf(db, 1, cid.toLongLong(), depot);
        return {b.qty, b.value};
    }
    // Quantity of a single serial in one warehouse: kS where it lies, 0 where it does not.
    long long serialIn(const QString& cid, qint64 depot, const std::string& sn) {
        store::Db db(dbPath());
        return store::SerialStockQty(db, 1, cid.toLongLong(), depot, store::SerialKind::Imei, sn,
                                     "");
    }
    // Books a receipt through the service as the stock-in screen would.
    bool receive(const QString& cid, double qty, double amount, const std::string& serials = {}) {
        // The receipt goes into the main warehouse, dated a day before the transfers that open()
        // prepares, so there is stock to move.
        Json p = LedgerFixture::stockPayload(10002, 0, "2026-01-05", 0,
                                             {{cid.toLongLong(), mainId, qty, amount, serials}});
        p["SubData"][0]["SRE_CmUnt"] = ""; // the base unit
        std::string out;
        return core::SaveUpAllData(wire::DumpCompact(p), out);
    }
    inventory::TFFDepotTo* open(const QString& param = QString()) {
        auto* s = day.open<inventory::TFFDepotTo>(param);
        // Fills the target list from the source list when it has at most one entry. The check
        // keeps the warehouses from being added twice.
        if (s->ACB_Depot_In->count() <= 1)
            for (int i = 0; i < s->ACB_Depot->count(); ++i)
                core::ComboAddItem(s->ACB_Depot_In,
                                   core::ComboValueOfText(s->ACB_Depot, s->ACB_Depot->itemText(i)),
                                   s->ACB_Depot->itemText(i));
        // Chosen before any line is entered, because a new line takes its target warehouse from
        // this box.
        s->ACB_Depot_In->setCurrentIndex(s->ACB_Depot_In->findText(QStringLiteral("门店仓")));
        s->ADT_Yd->setDate(QDate(2026, 1, 6));
        return s;
    }
    // A line from the commodity picker with a quantity.
    static bool line(inventory::TFFDepotTo* s, int row, const QString& id, const QString& qty) {
        // The pick comes first because it fills the line with its defaults; the quantity is typed
        // over them.
        if (!StockDay::pickInto(s, row, id))
            return false;
        s->SetCells(QStringLiteral("数量"), row, qty);
        return true;
    }

private slots:
    void initTestCase() {
        QVERIFY(day.start());
        mainId = day.idOf(1005, "d_ID", "d_dname", QStringLiteral("主仓库")).toLongLong();
        shopId = day.idOf(1005, "d_ID", "d_dname", QStringLiteral("门店仓")).toLongLong();
        QVERIFY(mainId > 0 && shopId > 0);
    }
    void init() { day.reset(); }
    void cleanupTestCase() { day.stop(); }

    void savesLoadsAndAuditsATransfer() {
        const QString cola = day.idOf(1002, "c_ID", "c_Py", QStringLiteral("KKKL"));
        QVERIFY(!cola.isEmpty());
        QVERIFY(receive(cola, 10, 20));
        // Read after the receipt, so the differences below come from the transfer alone.
        const auto mainBefore = stock(cola, mainId), shopBefore = stock(cola, shopId);
        auto* s = open();
        QVERIFY(line(s, 1, cola, QStringLiteral("3")));
        QCOMPARE(s->GetCells(QStringLiteral("仓库"), 1), QStringLiteral("主仓库"));
        QCOMPARE(s->GetCells(QStringLiteral("调入仓库"), 1), QStringLiteral("门店仓"));
        // The line key begins with the commodity id. Two lines of the same commodity still need
        // different keys, which storedLineSetToZeroIsDeleted checks.
        QVERIFY(s->GetCells(QStringLiteral("CSREID"), 1).startsWith(cola));
        QVERIFY2(s->SaveTransfer(false, false), qPrintable(day.messages.join('|')));
        // Three pieces leave one warehouse and arrive in the other: 3 * 10000 = 30000 units down
        // and up.
        QCOMPARE(stock(cola, mainId).first, mainBefore.first - 3 * kS);
        QCOMPARE(stock(cola, shopId).first, shopBefore.first + 3 * kS);
        // The value that left the source arrived in the target.
        QCOMPARE(stock(cola, mainId).second + stock(cola, shopId).second,
                 mainBefore.second + shopBefore.second);
        QCOMPARE(s->InputState, core::isEdit);
        // After the save the line on screen carries the ids of its stored record, so a later save
        // can change that record instead of adding a new one.
        QVERIFY(!s->GetCells(QStringLiteral("O_ID"), 1).isEmpty());
        QVERIFY(!s->GetCells(QStringLiteral("O_RID"), 1).isEmpty());
        const QString id = s->qCID;

        // Opened again from the list: the target warehouse and the staff member come back.
        s->ACB_Depot_In->setCurrentIndex(-1);
        s->ACB_User->setCurrentIndex(-1);
        s = open(QStringLiteral("{ID:%1,type:\"edt\"}").arg(id));
        // open() itself selects 门店仓, which would hide a target that was not loaded. The box is
        // emptied and the document read again, so the name checked below can only come from the
        // stored data.
        s->ACB_Depot_In->setCurrentIndex(-1);
        s->AReadData(QStringLiteral("{ID:%1,type:\"edt\"}").arg(id));
        QCOMPARE(s->ACB_Depot_In->currentText(), QStringLiteral("门店仓"));
        QVERIFY(s->ACB_User->currentIndex() >= 0);
        QCOMPARE(s->GetCells(QStringLiteral("数量"), 1), QStringLiteral("3"));
        // The second read must replace the lines, not append them: the transfer has one line, so
        // row 2 stays empty.
        QCOMPARE(s->GetCells(QStringLiteral("C_ID"), 2), QString());

        // Audited on save: read-only; un-audited: editable again.
        QVERIFY(s->SaveTransfer(false, true));
        QCOMPARE(s->InputState, core::isAuditing);
        QVERIFY(s->GetReadOnly());
        QCOMPARE(s->AGB_Auditing->text(), QStringLiteral("反审核"));
        QVERIFY(!s->ASG_M->IsCellEditable(s->GetColIdx(QStringLiteral("数量")), 1));
        // The same call that audits also takes the audit back, and the button's caption changes to
        // match.
        s->Audit();
        QCOMPARE(s->InputState, core::isEdit);
        QCOMPARE(s->AGB_Auditing->text(), QStringLiteral("审核"));
        // "新建单据" clears the document and the audit button.
        s->ANewClick();
        // The ID "0" means the screen holds no stored document, so the next save makes a new one.
        QCOMPARE(s->qCID, QStringLiteral("0"));
        QCOMPARE(s->AGB_Auditing->property("Tag").toInt(), 0);
    }

    // Lines that cannot be saved: each is named in the question; "no" saves nothing.
    void incompleteLinesAreNamed_data() {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("qty");
        QTest::newRow("same warehouse") << "主仓库"
                                        << "主仓库"
                                        << "1";
        QTest::newRow("no target") << "主仓库"
                                   << ""
                                   << "1";
        QTest::newRow("no source") << ""
                                   << "门店仓"
                                   << "1";
        QTest::newRow("no quantity") << "主仓库"
                                     << "门店仓"
                                     << "";
    }
    void incompleteLinesAreNamed() {
        QFETCH(QString, source);
        QFETCH(QString, target);
        QFETCH(QString, qty);
        const QString cola = day.idOf(1002, "c_ID", "c_Py", QStringLiteral("KKKL"));
        auto* s = open();
        QVERIFY(line(s, 1, cola, QStringLiteral("1")));
        s->AddGridRow();
        QVERIFY(line(s, 2, cola, qty));
        // Set after the pick, which has already filled both warehouse cells with defaults.
        s->SetCells(QStringLiteral("仓库"), 2, source);
        s->SetCells(QStringLiteral("调入仓库"), 2, target);
        const auto before = stock(cola, shopId);
        day.answer = false;
        QVERIFY(!s->SaveTransfer(false, false));
        // One question covers the whole document, however many lines are at fault.
        QCOMPARE(day.asked.size(), 1);
        QVERIFY2(day.asked[0].contains(QStringLiteral(">2<")) &&
                     day.asked[0].contains(QStringLiteral("行信息不完整不能保存")),
                 qPrintable(day.asked[0]));
        QCOMPARE(stock(cola, shopId), before);
        // "Yes" saves the complete line alone.
        day.answer = true;
        QVERIFY(s->SaveTransfer(false, false));
        QCOMPARE(stock(cola, shopId).first, before.first + kS);
    }

    // A stored line set to 0 goes as deleted after a question, never silently.
    void storedLineSetToZeroIsDeleted() {
        const QString a = day.idOf(1002, "c_ID", "c_Py", QStringLiteral("KKKL"));
        auto* s = open();
        QVERIFY(line(s, 1, a, QStringLiteral("1")));
        s->AddGridRow();
        QVERIFY(line(s, 2, a, QStringLiteral("2")));
        // Picked at once, the two lines still get keys of their own.
        QVERIFY(s->GetCells(QStringLiteral("CSREID"), 1) !=
                s->GetCells(QStringLiteral("CSREID"), 2));
        const auto before = stock(a, shopId);
        QVERIFY(s->SaveTransfer(false, false));
        // Both lines count although they hold the same commodity: 1 + 2 = 3 pieces.
        QCOMPARE(stock(a, shopId).first, before.first + 3 * kS);
        s->SetCells(QStringLiteral("数量"), 2, QStringLiteral("0"));
        QVERIFY(s->SaveTransfer(false, false));
        QVERIFY(day.asked.join('|').contains(QStringLiteral("数量为0")));
        QCOMPARE(stock(a, shopId).first, before.first + kS);
        // The deleted line also leaves the screen, so row 2 is empty again.
        QCOMPARE(s->GetCells(QStringLiteral("C_ID"), 2), QString());
        // The last line set to 0 leaves nothing to save.
        day.messages.clear();
        s->SetCells(QStringLiteral("数量"), 1, QStringLiteral("0"));
        QVERIFY(!s->SaveTransfer(false, false));
        QVERIFY(day.messages.join('|').contains(QStringLiteral("一行有效数据都没有录入")));
        // The refused save leaves the stored transfer alone: its one piece is still in the shop.
        QCOMPARE(stock(a, shopId).first, before.first + kS);
    }

    // The list shows one row per line of each transfer; deleting one transfer queries again, so
    // the others stay listed.
    void listQueriesAndDeletes() {
        const QString a = day.idOf(1002, "c_ID", "c_Py", QStringLiteral("BSKL"));
        const QString b = day.idOf(1002, "c_ID", "c_Py", QStringLiteral("XB"));
        QVERIFY(receive(a, 10, 10) && receive(b, 10, 10));
        auto* s = open();
        // March dates keep these transfers apart from the January ones of the other tests, since
        // the list is queried from 2026-03-01 on.
        s->ADT_Yd->setDate(QDate(2026, 3, 1));
        QVERIFY(line(s, 1, a, QStringLiteral("1")));
        s->AddGridRow();
        QVERIFY(line(s, 2, b, QStringLiteral("2")));
        // With the first argument true the screen is empty after the save, so the next transfer
        // starts at row 1 again.
        QVERIFY(s->SaveTransfer(true, false));
        s->ADT_Yd->setDate(QDate(2026, 3, 2));
        QVERIFY(line(s, 1, a, QStringLiteral("4")));
        QVERIFY(s->SaveTransfer(true, false));

        // The list gets a window of its own in place of the entry screen's; s is not used after
        // this point.
        day.window = std::make_unique<QWidget>();
        auto* lay = new QVBoxLayout(day.window.get());
        auto* list = new inventory::TFFDepotToList(day.window.get());
        lay->addWidget(list);
        day.window->resize(1400, 700);
        day.window->show();
        list->ACreate(QString());
        list->ADT_S->setDate(QDate(2026, 3, 1));
        list->QueryData();
        // Collects one column over all data rows, top to bottom, so the checks cover the row order
        // and the row count as well.
        auto cells = [list](const char* field) {
            QStringList out;
            for (int r = list->ASG_Tp->FirstDataRow(); r <= list->ASG_Tp->LastDataRow(); ++r)
                out << list->GetCells(QLatin1String(field), r);
            return out;
        };
        QCOMPARE(cells("PM"), QStringList({"百事可乐", "雪碧", "百事可乐"}));
        QCOMPARE(cells("SRE_Qty"), QStringList({"1", "2", "4"}));
        QCOMPARE(cells("FromD"), QStringList({"主仓库", "主仓库", "主仓库"}));
        QCOMPARE(cells("ToD"), QStringList({"门店仓", "门店仓", "门店仓"}));
        const QStringList ids = cells("SR_ID");
        // The first two rows are the two lines of the first transfer and share its ID; the third
        // belongs to the second transfer.
        QCOMPARE(ids[0], ids[1]);
        QVERIFY(ids[0] != ids[2]);
        // The 调入 side of 主仓库 holds none of them.
        list->ATB_DType->menu()->actions().at(1)->trigger();
        QCOMPARE(list->ATB_DType->text(), QStringLiteral("调入"));

        list->delOneRow(list->ASG_Tp->FirstDataRow());
        // Deleting from one row removes the whole transfer, so both of its lines go and one row is
        // left.
        QCOMPARE(cells("SR_ID"), QStringList({ids[2]}));
        std::string text;
        // Reads the other transfer from the service as well, to show that it still exists and is
        // not merely listed.
        QVERIFY(core::ReadSRDataDB(ids[2].toStdString(), text));
    }

    // Three serials picked on one line become three lines; the warehouse comes from the items.
    void serialsPickedFromStock() {
        const QString ear = day.idOf(1002, "c_ID", "c_Py", QStringLiteral("LYEJ"));
        QVERIFY(!ear.isEmpty());
        QVERIFY(receive(ear, 3, 180, "E1,E2,E3"));
        auto* s = open();
        // With no source warehouse chosen on the screen, the names found in 仓库 later can only come
        // from the picked serials.
        s->ACB_Depot->setCurrentIndex(-1);
        QVERIFY(line(s, 1, ear, QStringLiteral("1")));
        // The source of a serial line comes from the picked serials, not from typing.
        QCOMPARE(s->GetCells(QStringLiteral("isIMEI"), 1), QStringLiteral("1"));
        QVERIFY(!s->ASG_M->IsCellEditable(s->GetColIdx(QStringLiteral("仓库")), 1));
        QVERIFY(s->ASG_M->IsCellEditable(s->GetColIdx(QStringLiteral("调入仓库")), 1));
        // Stands in for the serial picker dialog: each pick is the serial and its warehouse, with
        // commas between picks.
        workspace::DocumentEntryHooks().selectSerials = [](QWidget*, const QString&, const QString&,
                                                           QString& list, const QString&) {
            list = QStringLiteral("E1 主仓库,E2 主仓库,E3 主仓库");
            return true;
        };
        // Acts as a click on the button in the quantity cell, which on a serial line opens the
        // picker. The one line then becomes three, in the order of the picks.
        emit s->Editors()->buttonClicked(s->GetColIdx(QStringLiteral("数量")), 1);
        for (int r = 1; r <= 3; ++r) {
            QCOMPARE(s->GetCells(QStringLiteral("序列号"), r), QStringLiteral("E%1").arg(r));
            QCOMPARE(s->GetCells(QStringLiteral("仓库"), r), QStringLiteral("主仓库"));
        }
        QVERIFY2(s->SaveTransfer(false, false), qPrintable(day.messages.join('|')));
        // No question was asked, so each of the three lines counted as complete with its serial
        // and both warehouses.
        QVERIFY(day.asked.isEmpty());
        for (const char* sn : {"E1", "E2", "E3"})
            QCOMPARE(serialIn(ear, shopId, sn), kS);
        // The serial has moved, not been copied: it is gone from the source warehouse.
        QCOMPARE(serialIn(ear, mainId, "E1"), 0LL);
    }

    // A look at a transfer with a serial line and at the transfer list, for the eye: written
    // into $QUILLO_SHOT_DIR when it is set.
    void shot() {
        // Skipped in a normal run, so no files are written unless a directory is named.
        if (!qEnvironmentVariableIsSet("QUILLO_SHOT_DIR"))
            QSKIP("no screenshot asked");
        const QString dir = qEnvironmentVariable("QUILLO_SHOT_DIR");
        const QString ear = day.idOf(1002, "c_ID", "c_Py", QStringLiteral("CDB"));
        const QString cola = day.idOf(1002, "c_ID", "c_Py", QStringLiteral("NFSQ"));
        // Stock for both kinds of line: one piece with a serial and 24 without.
        QVERIFY(receive(ear, 1, 60, "CDB-0001") && receive(cola, 24, 26.4));
        auto* s = open();
        QVERIFY(line(s, 1, cola, QStringLiteral("6")));
        s->SetCells(QStringLiteral("备注"), 1, QStringLiteral("门店补货"));
        s->AddGridRow();
        QVERIFY(line(s, 2, ear, QStringLiteral("1")));
        workspace::DocumentEntryHooks().selectSerials = [](QWidget*, const QString&, const QString&,
                                                           QString& list, const QString&) {
            list = QStringLiteral("CDB-0001 主仓库");
            return true;
        };
        emit s->Editors()->buttonClicked(s->GetColIdx(QStringLiteral("数量")), 2);
        // The button click leaves the cell's editor open; it is closed before the save and the
        // picture.
        s->Editors()->CloseEditor(false);
        QVERIFY(s->SaveTransfer(false, false));
        // Gives the event loop time to lay out and paint before the window is grabbed.
        QTest::qWait(300);
        QVERIFY(day.window->grab().save(dir + QStringLiteral("/stock-transfer.png")));

        day.window = std::make_unique<QWidget>();
        auto* lay = new QVBoxLayout(day.window.get());
        auto* list = new inventory::TFFDepotToList(day.window.get());
        lay->addWidget(list);
        day.window->resize(1500, 600);
        day.window->show();
        list->ACreate(QString());
        // An early start date, so the January transfers are listed too.
        list->ADT_S->setDate(QDate(2026, 1, 1));
        list->QueryData();
        QTest::qWait(300);
        QVERIFY(day.window->grab().save(dir + QStringLiteral("/stock-transfer-list.png")));
    }
};

// The screens are widgets, so the run needs the QApplication this macro creates.
QTEST_MAIN(TestDepotTo)
#include "tst_DepotTo.moc"
