// The serial-number and shelf-life pickers against stock stored on the service, the serial
// generator and the entry dialogs.
#include "PickerFixture.h"
#include "masterdata/SerialRun.h"
#include "masterdata/TFIMEI.h"
#include "masterdata/TFIMEISel.h"
#include "masterdata/TFShelInput.h"
#include "platform/QuilloGrid.h"
#include "store/SerialStock.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

using namespace masterdata;
using store::SerialKind;

namespace {

// Column numbers of the picker's grid: tick box, serial or batch number, production date and
// quantity to take out. They have to follow the grid's layout, or the helpers read and write the
// wrong cells.
constexpr int cPick = 1, cCode = 3, cDate = 4, cOut = 6;

// Without a date the first row with the code wins. Batch tests pass the date as well, since two
// batches share the number B1. Gives -1 when nothing fits.
int RowOf(platform::QuilloGrid* g, const QString& code, const QString& date = {}) {
    for (int r = g->FirstDataRow(); r <= g->LastDataRow(); ++r)
        if (g->Cell(cCode, r) == code && (date.isEmpty() || g->Cell(cDate, r) == date))
            return r;
    return -1;
}

// Repeated codes are kept, so two batches with one number appear twice.
QStringList Codes(platform::QuilloGrid* g) {
    QStringList out;
    for (int r = g->FirstDataRow(); r <= g->LastDataRow(); ++r)
        out << g->Cell(cCode, r);
    return out;
}

// Sets the box and then emits the click signal by hand, so that whatever the dialog does on a
// user's tick, such as filling in the quantity, happens here too.
void Tick(platform::QuilloGrid* g, int row) {
    g->SetCheckBoxState(cPick, row, true);
    emit g->checkBoxClicked(cPick, row, true);
}

} // namespace

// The picker tests read stock that initTestCase writes once, so their expected lists and
// quantities hang together with those entries. Choosing in a dialog does not use stock up here:
// several tests take the same serials and batches again. The generator and entry tests need none
// of that stock.
class TestSerials : public QObject {
    Q_OBJECT
    PickerFixture pf;
    // The commodity IDs stay text because the dialogs take them so, while the warehouse IDs are
    // numbers for the stock calls and the SQL.
    QString earphone, milk;
    std::int64_t mainDepot = 0, shopDepot = 0;

    // Writes to the service's own database file, so the service must have been started first. The
    // quantity is given in whole units and stored times 10000: 3 becomes 30000 and shows as "3" in
    // the grid.
    void stock(const QString& cm, std::int64_t depot, SerialKind kind, const char* code,
               const char* date, std::int64_t qty) {
        store::Db db(pf.fx.service.dataDir().toStdString() + "/quillo.db");
        store::AddSerialStock(db, 1, cm.toLongLong(), depot, kind, code, date, qty * 10000);
    }

private slots:
    void initTestCase() {
        QVERIFY2(pf.start(), qPrintable(pf.fx.service.error()));
        earphone = PickerFixture::commodityId("蓝牙耳机");
        milk = PickerFixture::commodityId("伊利纯牛奶");
        mainDepot = PickerFixture::depotId("主仓库").toLongLong();
        shopDepot = PickerFixture::depotId("门店仓").toLongLong();
        // An unknown name would leave an empty or zero ID. Stopping here keeps stock from being
        // booked under it.
        QVERIFY(!earphone.isEmpty() && !milk.isEmpty() && mainDepot && shopDepot);
        stock(earphone, mainDepot, SerialKind::Imei, "SN001", "", 1);
        stock(earphone, mainDepot, SerialKind::Imei, "SN002", "", 1);
        stock(earphone, mainDepot, SerialKind::Imei, "SN003", "", 1);
        // The two entries for SN003 add up to zero, so it must be missing from every list below.
        stock(earphone, mainDepot, SerialKind::Imei, "SN003", "", -1); // sold again
        stock(earphone, shopDepot, SerialKind::Imei, "SN009", "", 1);
        // Two batches with one number, told apart by their production dates.
        stock(milk, mainDepot, SerialKind::Batch, "B1", "2024-01-01", 3);
        stock(milk, mainDepot, SerialKind::Batch, "B1", "2024-02-01", 4);
        // A batch entered with no quantity at all; it must not be listed either.
        stock(milk, mainDepot, SerialKind::Batch, "B0", "2023-12-01", 0);
    }
    // Several tests compare the whole list of messages or questions, so nothing may be left from
    // the test before.
    void init() { pf.reset(); }

    void serialsHeldOnly() {
        QStringList codes;
        testing::OnNextModal([&](QWidget* w) {
            auto* d = qobject_cast<TFIMEISel*>(w);
            codes = Codes(d->ASG_Tp);
            // A click anywhere in the row ticks it; ticking twice adds nothing twice.
            Tick(d->ASG_Tp, RowOf(d->ASG_Tp, "SN002"));
            // Ticked after SN002, yet SN001 comes first in the result: the order is that of the
            // rows, not of the ticks.
            Tick(d->ASG_Tp, RowOf(d->ASG_Tp, "SN001"));
            d->btn1->click();
        });
        QString list;
        QVERIFY(SelectIMEIDlg(nullptr, earphone, "主仓库", list, ""));
        QCOMPARE(codes, QStringList({"SN001", "SN002"}));
        // Each entry is the serial, a blank and its warehouse, and commas join the entries.
        QCOMPARE(list, QString("SN001 主仓库,SN002 主仓库"));
    }

    void serialPreselectedAndAllDepots() {
        bool radio = false;
        testing::OnNextModal([&](QWidget* w) {
            auto* d = qobject_cast<TFIMEISel*>(w);
            // A serial passed in turns the tick column into a radio column with that serial's row
            // set, so OK works without a click.
            radio = d->ASG_Tp->IsRadioColumn(cPick) &&
                    d->ASG_Tp->CheckedRow(cPick) == RowOf(d->ASG_Tp, "SN002");
            d->btn1->click();
        });
        QString list;
        QVERIFY(SelectIMEIDlg(nullptr, earphone, "主仓库", list, "SN002"));
        QVERIFY(radio);
        QCOMPARE(list, QString("SN002 主仓库"));

        // No warehouse: every warehouse the user may see, each row with its own warehouse.
        QStringList codes;
        testing::OnNextModal([&](QWidget* w) {
            auto* d = qobject_cast<TFIMEISel*>(w);
            codes = Codes(d->ASG_Tp);
            Tick(d->ASG_Tp, RowOf(d->ASG_Tp, "SN009"));
            d->btn1->click();
        });
        // The list still holds the result of the first call; the new choice replaces it and is not
        // appended.
        QVERIFY(SelectIMEIDlg(nullptr, earphone, "", list, ""));
        QCOMPARE(codes.size(), 3);
        QCOMPARE(list, QString("SN009 门店仓"));
    }

    void serviceScopesWarehouses() {
        // A user limited to one warehouse sees only its stock, whatever the request names.
        const QString wang = PickerFixture::idOf("t_user", "US_ID", "小王", "US_Name");
        QVERIFY(!wang.isEmpty());
        // The stored user's warehouses, as the users screen saves them.
        const std::string bind =
            "UPDATE users SET depot = '" + std::to_string(mainDepot) +
            "' WHERE account_id = 1 AND id = " + std::to_string(wang.toLongLong());
        // Written straight to the service's database and not undone here, so this user stays
        // limited to the main warehouse in later tests.
        QCOMPARE(sqlite3_exec(pf.fx.store(), bind.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        // Asks the service without the dialog, so the test decides which warehouse the request
        // names. A refused or odd answer comes back as an empty list, just like one without rows.
        auto ask = [&](const char* user, const std::string& depot) {
            const core::Json q{{"CID", earphone.toStdString()}, {"DID", depot}, {"isIMEI", "1"}};
            wire::ParseResult r = wire::ParseLenient(
                pf.fx.service
                    .call("Storage_model/getIMEICommdtList", wire::DumpCompact(q),
                          ServiceProcess::loggedInPart(user, "123456", 1))
                    .toStdString());
            QStringList out;
            if (r.ok && r.value["val"].is_array())
                for (const auto& row : r.value["val"])
                    out << QString::fromStdString(wire::ValueText(row["IIS_IMEI"]) + " " +
                                                  wire::ValueText(row["d_dname"]));
            return out;
        };
        QCOMPARE(ask("管理员", ""), QStringList({"SN001 主仓库", "SN002 主仓库", "SN009 门店仓"}));
        QCOMPARE(ask("小王", ""), QStringList({"SN001 主仓库", "SN002 主仓库"}));
        // Naming a warehouse outside the user's own gives nothing; it does not fall back to the
        // permitted one.
        QCOMPARE(ask("小王", std::to_string(shopDepot)), QStringList());
        // The same request from the administrator finds SN009, so the empty answer above comes
        // from the user's limit and not from missing stock.
        QCOMPARE(ask("管理员", std::to_string(shopDepot)), QStringList{"SN009 门店仓"});
    }

    void noStockNothingChosen() {
        testing::OnNextModal([&](QWidget* w) {
            auto* d = qobject_cast<TFIMEISel*>(w);
            // The shop warehouse holds only SN009, so the preselected SN001 matches no row. OK
            // gives the message and keeps the dialog open, and the second button then cancels.
            d->btn1->click();
            d->btn2->click();
        });
        QString list = "kept";
        QVERIFY(!SelectIMEIDlg(nullptr, earphone, "门店仓", list, "SN001"));
        QCOMPARE(pf.messages, QStringList{"请选择商品！"});
        QCOMPARE(list, QString("kept"));
    }

    void batchPreselectedCappedAtStock() {
        QString shown;
        QStringList codes;
        testing::OnNextModal([&](QWidget* w) {
            auto* d = qobject_cast<TFIMEISel*>(w);
            codes = Codes(d->ASG_Tp);
            shown = d->ASG_Tp->Cell(cOut, RowOf(d->ASG_Tp, "B1", "2024-01-01"));
            d->btn1->click();
        });
        core::Json list = core::Json::object();
        // Five are asked for, but the first B1 batch holds only 3, so 3 is filled in. The other 2
        // are not moved to the February batch, although it has the same number and 4 in stock.
        QVERIFY(SelectShelOutDlg(nullptr, milk, "主仓库", list, "B1", 5));
        QCOMPARE(codes, QStringList({"B1", "B1"})); // the empty batch is not listed
        QCOMPARE(shown, QString("3"));
        // Compared as text, so the order of the keys and the quantity being a string are part of
        // what is checked.
        QCOMPARE(wire::DumpCompact(list),
                 std::string(R"({"Data":[{"SL":"3","SN":"B1","DT":"2024-01-01","CK":"主仓库"}]})"));
    }

    void batchQuantityRefused_data() {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("message");
        QTest::newRow("zero") << "0"
                              << "行出库数量不能小于等于0，请修改！";
        // An empty cell counts as zero and gets the same message.
        QTest::newRow("empty") << ""
                               << "行出库数量不能小于等于0，请修改！";
        // The February batch holds 4, so 4.5 is refused for being too much, not for being a
        // fraction.
        QTest::newRow("above stock") << "4.5"
                                     << "行出库数量大于库存数量，请修改！";
    }
    void batchQuantityRefused() {
        QFETCH(QString, qty);
        QFETCH(QString, message);
        int row = 0;
        testing::OnNextModal([&](QWidget* w) {
            auto* d = qobject_cast<TFIMEISel*>(w);
            row = RowOf(d->ASG_Tp, "B1", "2024-02-01");
            Tick(d->ASG_Tp, row); // takes the whole stock of 4
            // Any open cell editor is closed before the cell is set, so that its text cannot
            // replace the quantity under test.
            d->ASG_Tp->CloseEditor();
            d->ASG_Tp->SetCell(cOut, row, qty);
            // The refusal leaves the dialog open, so it has to be cancelled, and the function then
            // returns false with the empty Data array as it was.
            d->btn1->click();
            d->btn2->click();
        });
        core::Json list = {{"Data", core::Json::array()}};
        QVERIFY(!SelectShelOutDlg(nullptr, milk, "主仓库", list, "", 0));
        // The message opens with the grid's row number, where the header is row 0 and the first
        // batch row 1.
        QCOMPARE(pf.messages, QStringList{"第" + QString::number(row) + message});
        QCOMPARE(list["Data"].size(), size_t(0));
    }

    void batchEarlierChoiceKept() {
        // Reopening with the line's earlier choice ticks those batches with their quantities.
        core::Json list = {
            {"Data", {{{"SL", "2"}, {"SN", "B1"}, {"DT", "2024-02-01"}, {"CK", "主仓库"}}}}};
        QString shown;
        bool ticked = false;
        testing::OnNextModal([&](QWidget* w) {
            auto* d = qobject_cast<TFIMEISel*>(w);
            const int row = RowOf(d->ASG_Tp, "B1", "2024-02-01");
            shown = d->ASG_Tp->Cell(cOut, row);
            // Both batches are called B1, so only a match that includes the date leaves the
            // January one unticked.
            ticked = d->ASG_Tp->CheckBoxState(cPick, row) &&
                     !d->ASG_Tp->CheckBoxState(cPick, RowOf(d->ASG_Tp, "B1", "2024-01-01"));
            d->btn1->click();
        });
        QVERIFY(SelectShelOutDlg(nullptr, milk, "主仓库", list, "", 0));
        // The earlier 2 is shown, not the 4 that a fresh tick would take.
        QCOMPARE(shown, QString("2"));
        QVERIFY(ticked);
        QCOMPARE(wire::DumpCompact(list),
                 std::string(R"({"Data":[{"SL":"2","SN":"B1","DT":"2024-02-01","CK":"主仓库"}]})"));
    }

    void stockViewHasNoQuantities() {
        testing::OnNextModal([&](QWidget* w) {
            auto* d = qobject_cast<TFIMEISel*>(w);
            Tick(d->ASG_Tp, RowOf(d->ASG_Tp, "B1", "2024-01-01"));
            Tick(d->ASG_Tp, RowOf(d->ASG_Tp, "B1", "2024-02-01"));
            d->btn1->click();
        });
        core::Json list = core::Json::object();
        QVERIFY(ShowShelStockDlg(nullptr, milk, "主仓库", list));
        // Several batches can be ticked in this view. Each comes back with quantity "0", although
        // 3 and 4 are in stock.
        QCOMPARE(list["Data"].size(), size_t(2));
        for (const auto& e : list["Data"])
            QCOMPARE(e["SL"].get<std::string>(), std::string("0"));
    }

    // Start and end are the first and last place of the digit run, counted from 1 and both
    // included. In "SN00098" places 3 to 7 hold "00098". The count includes the base itself, so 4
    // gives the base and three more.
    void generator_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("numbers"); // empty: refused
        QTest::newRow("padded") << "SN00098" << 3 << 7 << 4
                                << QStringList{"SN00098", "SN00099", "SN00100", "SN00101"};
        // The run keeps its leading zeros while it can and gets longer when it overflows: 99
        // becomes 100.
        QTest::newRow("grows") << "AB99" << 3 << 4 << 3 << QStringList{"AB99", "AB100", "AB101"};
        // Place 2 is the letter B, so the run is not all digits and the call is refused.
        QTest::newRow("letter in run") << "AB99" << 2 << 4 << 3 << QStringList{};
        QTest::newRow("suffix kept")
            << "X12Y345Z" << 5 << 7 << 2 << QStringList{"X12Y345Z", "X12Y346Z"};
        QTest::newRow("15 digits")
            << "A999999999999998" << 2 << 16 << 3
            << QStringList{"A999999999999998", "A999999999999999", "A1000000000000000"};
        // Twenty nines do not fit a 64-bit integer, so a generator that converts the run to one
        // would fail here.
        QTest::newRow("past 64 bits")
            << "99999999999999999999" << 1 << 20 << 2
            << QStringList{"99999999999999999999", "100000000000000000000"};
        // The end place 5 lies beyond the three characters of the base.
        QTest::newRow("outside base") << "AB1" << 3 << 5 << 2 << QStringList{};
    }
    void generator() {
        QFETCH(QString, base);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(int, count);
        QFETCH(QStringList, numbers);
        QStringList out;
        // An empty expected list stands for a refusal. What the output list holds after a refusal
        // is not checked.
        QCOMPARE(GenerateSerials(base, start, end, count, out), !numbers.isEmpty());
        if (!numbers.isEmpty())
            QCOMPARE(out, numbers);
    }

    // The dialog picks the last run of digits in the typed base: in "X12Y345" that is 345 at
    // places 5 to 7, not the 12. In "SN0012AB" the letters after the run are left out, which gives
    // 3 to 6.
    void runDetection_data() {
        QTest::addColumn<QStringList>("typed"); // bases typed one after the other
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::newRow("mixed") << QStringList{"X12Y345"} << 5 << 7;
        // Both bases go into the same dialog, so places 5 and 7 from the first must not hold back
        // the 1 and 6 of the second.
        QTest::newRow("all digits after mixed") << QStringList{"X12Y345", "123456"} << 1 << 6;
        QTest::newRow("trailing letters") << QStringList{"SN0012AB"} << 3 << 6;
    }
    void runDetection() {
        QFETCH(QStringList, typed);
        QFETCH(int, start);
        QFETCH(int, end);
        // The dialog is never shown; setting the text is enough to make it work out the places.
        TFIMEI dlg;
        for (const QString& t : typed)
            dlg.AEDT_ZKJ->setText(t);
        QCOMPARE(dlg.ASE_S->value(), start);
        QCOMPARE(dlg.ASE_E->value(), end);
    }

    void serialEntry() {
        testing::OnNextModal([&](QWidget* w) {
            auto* d = qobject_cast<TFIMEI*>(w);
            d->AEDT_ZKJ->setText("SN00098");
            d->ASE_Inc->setValue(4);
            // Enter must generate the numbers without closing the dialog, since OK is pressed on
            // it afterwards.
            QTest::keyClick(d->ASE_Inc, Qt::Key_Return); // Enter in the count generates
            d->btn1->click();
        });
        QString list, price = "12.5";
        QVERIFY(InputIMEIDlg(nullptr, list, price, true));
        QCOMPARE(list, QString("SN00098,SN00099,SN00100,SN00101"));
        QCOMPARE(price, QString("12.5"));
    }

    void serialEntryRefusals_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty base") << ""
                                    << "请输入\"序列号\"内容！本项为必填";
        // The blank before the second A1 does not make it a different serial, so the duplicate is
        // found.
        QTest::newRow("duplicate") << "A1,B2, A1"
                                   << "序列号“A1”重复，请修改！";
    }
    void serialEntryRefusals() {
        QFETCH(QString, list);
        QFETCH(QString, message);
        int rows = 0;
        testing::OnNextModal([&](QWidget* w) {
            auto* d = qobject_cast<TFIMEI*>(w);
            rows = d->ASG_M->LastDataRow();
            d->btn1->click();
            d->btn2->click();
        });
        QString l = list, price = "0";
        QVERIFY(!InputIMEIDlg(nullptr, l, price, false));
        // An empty list still shows one blank row, hence the minimum of 1; the duplicate case
        // gives 3. The explicit int is needed because size() may return a wider type than the
        // literal.
        QCOMPARE(rows, std::max<int>(1, list.split(',', Qt::SkipEmptyParts).size()));
        QCOMPARE(pf.messages, QStringList{message});
    }

    void serialWithCommaRefused() {
        testing::OnNextModal([&](QWidget* w) {
            auto* d = qobject_cast<TFIMEI*>(w);
            // Commas join the serials in the result, so one inside a serial would split it in two.
            // OK is pressed without generating anything, so the typed base is itself checked.
            d->AEDT_ZKJ->setText("AB,1");
            d->btn1->click();
            d->btn2->click();
        });
        QString l, price = "0";
        QVERIFY(!InputIMEIDlg(nullptr, l, price, true));
        QCOMPARE(pf.messages, QStringList{"序列号“AB,1”不能包含逗号，请修改！"});
    }

    void shelfQuantity_data() {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("zero") << "0" << false;
        QTest::newRow("zero decimals") << "0.00" << false;
        QTest::newRow("negative") << "-2" << false;
        QTest::newRow("some") << "2.5" << true;
    }
    void shelfQuantity() {
        QFETCH(QString, qty);
        QFETCH(bool, accepted);
        QString shownBatch;
        testing::OnNextModal([&](QWidget* w) {
            auto* d = qobject_cast<TFShelInput*>(w);
            d->AEDT_ZKJ->setText(qty);
            d->btn1->click();
            // An accepted quantity has already closed the dialog. After a refusal it is still open
            // and must be cancelled, or the call would not return.
            if (d->isVisible())
                d->btn2->click();
        });
        QString date = "2024-03-05", q = "1", price = "8", batch = "";
        QCOMPARE(InputShelDlg(nullptr, "57", date, q, price, batch), accepted);
        // The number is the date's digits followed by the \"57\" passed in: 2024-03-05 gives
        // 20240305 and then 57. It is handed back in the refused rows as well, so it does not
        // depend on the dialog being accepted.
        QCOMPARE(batch, QString("2024030557"));
        QCOMPARE(pf.messages.isEmpty(), accepted);
        // The quantity is compared only on success; its value after a cancel is left open.
        if (accepted)
            QCOMPARE(q, qty);
        QVERIFY(pf.asked.isEmpty()); // not today: no question
    }

    void shelfBatchNumber() {
        // A stored batch keeps its number on show; a new date gives a new number; today asks.
        QString onShow;
        testing::OnNextModal([&](QWidget* w) {
            auto* d = qobject_cast<TFShelInput*>(w);
            // Read before the date is changed, so it is the stored batch's number and not the new
            // one.
            onShow = d->qXLH;
            d->ADT_Yd->setDate(QDate::currentDate());
            d->btn1->click();
        });
        QString date = "2024-03-05", q = "3", price = "8", batch = "2024030557";
        // Set before the dialog opens, because the question about today's date is asked while the
        // call is running.
        pf.askAnswer = true;
        QVERIFY(InputShelDlg(nullptr, "57", date, q, price, batch));
        QCOMPARE(onShow, QString("2024030557"));
        QCOMPARE(pf.asked, QStringList{"您确认生产日期是今天吗？"});
        QCOMPARE(date, QDate::currentDate().toString("yyyy-MM-dd"));
        // The passed number 2024030557 is replaced: the date part follows the new date and the
        // ending 57 stays.
        QCOMPARE(batch, QDate::currentDate().toString("yyyyMMdd") + "57");
    }
};

QTEST_MAIN(TestSerials)
#include "tst_serials.moc"
