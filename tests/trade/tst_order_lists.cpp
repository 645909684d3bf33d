// The order history lists, sales orders to purchase order and the replenishment suggestion
// against the demo shop's service: the rows and links the lists draw, the merged lines of one
// sales-order line over two purchase orders, the tick and quantity rules, and the hand-overs
// the purchase order reads.
#include "StockScreenFixture.h"

#include "common/TestDoubles.h"
#include "core/cache/UCacheSync.h"
#include "core/util/SessionHost.h"
#include "core/util/TMenuType.h"
#include "platform/QuilloGrid.h"
#include "platform/grid/GridEditors.h"
#include "trade/TFFAutoOdres.h"
#include "trade/TFFOdreList.h"
#include "trade/TFFOdres.h"
#include "trade/TFFSellList.h"
#include "trade/TFFSellToOdres.h"

#include <QDateEdit>
#include <QVBoxLayout>

namespace {

// Saves sales and purchase orders through the client's gateway, opens the list screens on them and
// checks rows, marks, ticks and the parameters that links and hand-overs produce. order() creates
// a document, open() builds a screen and queries fill it, and rowOf() finds a document's row again
// by its id. The recording host notes what a screen wants opened as a pair of menu type and
// parameter. One test feeds such a parameter into a real purchase order, saves it and looks for
// the link back. The shop's data is reset before each test, so no test builds on another's orders.
QString Today() {
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// The ids looked up in initTestCase stay valid for the whole run, while orders belong to a single
// test. Screens live in window_, one at a time.
class TestOrderLists : public QObject {
    Q_OBJECT
    StockDay day_;
    // Receives the screens' requests to open something and also holds the session values they
    // read, such as the user's rights.
    RecordingHost host_;
    QString custA_, custB_, supp_, cid_, depot_;
    // Owns the current window and the screen in it. A pointer from open() is dead once another
    // screen is opened or this is replaced.
    std::unique_ptr<QWidget> window_;

    template <class Screen> Screen* open() {
        // Assigning the new window deletes the one before it, together with its screen.
        window_ = std::make_unique<QWidget>();
        auto* lay = new QVBoxLayout(window_.get());
        auto* s = new Screen(window_.get());
        lay->addWidget(s);
        window_->resize(1500, 800);
        window_->show();
        s->ACreate(QString());
        return s;
    }
    // Saves an order through the client's gateway; its stored reply.
    Json order(int kind, const QString& partner, double qty, double amount,
               const QString& toIds = {}, bool audit = false, const QString& date = Today()) {
        // Tells sales kinds from purchase kinds for the partner's name only. The caller must pass
        // a partner id that fits the kind.
        const bool sales = kind == 10004 || kind == 10019;
        // One line per order. The unit price is amount / qty, so qty must not be 0: 60 for 6 gives
        // 10. With toIds set, the line is linked to sales-order lines of kind 10004.
        Json line = {{"oe_CmmdtID", cid_.toLongLong()},
                     {"oe_depotCd", depot_.toLongLong()},
                     {"oe_Unit", "瓶"},
                     {"oe_Units", "瓶"},
                     {"oe_SL", qty},
                     {"oe_BSL", qty},
                     {"oe_DJ", amount / qty},
                     {"oe_JE", amount},
                     {"oe_ID", 0},
                     {"oe_recode", kind},
                     {"oe_ToID", toIds.toStdString()},
                     {"oe_ToType", toIds.isEmpty() ? "" : "10004"}};
        // The zero ids in head and line ask for a new order. The delivery date stays blank, and
        // o_yd_date is the date the lists can find it by.
        Json head = {{"o_ID", 0},
                     {"o_code", ""},
                     {"o_recode", std::to_string(kind)},
                     {"o_supp_cd", partner.toLongLong()},
                     {"o_supp_nm", sales ? "张记便利店" : "杭州饮品批发公司"},
                     {"o_yd_date", date.toStdString()},
                     {"o_dh_date", ""},
                     {"o_dism", amount},
                     {"o_disj", 0},
                     {"o_deposit", 0},
                     {"o_depotNm", ",主仓库,"},
                     {"o_cmmdt", "货品...1项"},
                     {"o_auditing", audit ? 1 : 0}};
        // The audit wish is sent twice, as a number in the head and as a flag beside it.
        const Json p = {
            {"MainData", head}, {"SubData", Json::array({line})}, {"IsAuditing", audit}};
        std::string text;
        // A refused save gives a null value, which the tests check before they read ids from the
        // reply.
        if (!core::SaveOdreAllData(wire::DumpCompact(p), text))
            return Json();
        return wire::ParseLenient(text).value;
    }
    static QString idOf(const Json& o) {
        return QString::fromStdString(wire::ValueText(o["o_ID"]));
    }
    // Takes the first line, which is enough because order() writes exactly one.
    static QString lineOf(const Json& o) {
        return QString::fromStdString(wire::ValueText(o["SubData"][0]["oe_ID"]));
    }
    // Compares the whole cell and returns the first match from the top, or -1. For a line split
    // over several rows that is its first row.
    template <class Screen> int rowOf(Screen* s, const QString& field, const QString& value) {
        for (int r = s->ASG_Tp->FirstDataRow(); r <= s->ASG_Tp->LastDataRow(); ++r)
            if (s->GetCells(field, r) == value)
                return r;
        return -1;
    }

private slots:
    void initTestCase() {
        QCoreApplication::setApplicationName(QStringLiteral("tst_order_lists"));
        core::RegisterSessionHost(&host_);
        QVERIFY2(day_.start(), qPrintable(day_.fx.service.error()));
        host_.data["S"]["US_IsMain"] = "1";
        QVERIFY(core::SyncTables("1001,1002,1005,1013,1021"));
        // Partners and the commodity are found by their short codes, so the tests do not depend on
        // the ids the demo shop gives them.
        custA_ = day_.idOf(1021, "CU_ID", "CU_Py", QStringLiteral("ZJBLD"));
        custB_ = day_.idOf(1021, "CU_ID", "CU_Py", QStringLiteral("LSCS"));
        supp_ = day_.idOf(1021, "CU_ID", "CU_Py", QStringLiteral("HZYPPFGS"));
        cid_ = day_.idOf(1002, "c_ID", "c_Py", QStringLiteral("LSSP"));
        const Json d =
            store::CacheRowsWhere(day_.fx.store(), 1, 1005, "d_dname = ?", {"主仓库"}, "");
        // This check returns from the function when the warehouse is missing, so d[0] below has a
        // row to read.
        QVERIFY(!d.empty());
        depot_ = QString::fromStdString(wire::ValueText(d[0]["d_ID"]));
        QVERIFY(!custA_.isEmpty() && !custB_.isEmpty() && !supp_.isEmpty() && !cid_.isEmpty());
    }
    void cleanupTestCase() {
        // The last screen is destroyed while the service it talks to is still running.
        window_.reset();
        day_.stop();
    }
    // Requests recorded by one test must not be counted in the next, since the tests compare sizes
    // and first entries.
    void init() {
        day_.reset();
        host_.opened.clear();
    }

    void salesListRowsAndLinks() {
        // An open order, an audited one and a return, so that the three kinds of row can be
        // compared in one list.
        const Json open = order(10004, custA_, 2, 20);
        const Json audited = order(10004, custB_, 3, 30, {}, true);
        const Json ret = order(10019, custA_, 1, 10);
        QVERIFY(!open.is_null() && !audited.is_null() && !ret.is_null());
        auto* s = open_<trade::TFFSellList>();
        QCOMPARE(s->CAL_4->text(), QStringLiteral("销售订单查询"));
        // An unticked end date leaves the range open.
        QCOMPARE(s->QueryObject()["eDate"].get<std::string>(), std::string());
        QCOMPARE(s->QueryObject()["tblType"].get<std::string>(), std::string("10004,10019"));
        QVERIFY2(s->Query(), qPrintable(day_.messages.join('|')));
        // These row numbers hold until the next query fills the grid again; after that the rows
        // are looked up anew.
        const int ro = rowOf(s, QStringLiteral("o_ID"), idOf(open));
        const int ra = rowOf(s, QStringLiteral("o_ID"), idOf(audited));
        const int rr = rowOf(s, QStringLiteral("o_ID"), idOf(ret));
        QVERIFY(ro >= 0 && ra >= 0 && rr >= 0);
        QVERIFY(s->GetCells(QStringLiteral("B"), ro).contains(QStringLiteral("\"del\"")));
        // An audited order keeps its edit and copy links but not the delete link.
        QVERIFY(s->GetCells(QStringLiteral("B"), ra).contains(QStringLiteral("\"edt\"")));
        QVERIFY(!s->GetCells(QStringLiteral("B"), ra).contains(QStringLiteral("\"del\"")));
        QVERIFY(s->GetCells(QStringLiteral("o_auditing"), ra).contains(QStringLiteral("\"sh\"")));
        QVERIFY(s->GetCells(QStringLiteral("o_isimport"), rr).contains(QStringLiteral("\"th\"")));
        // A normal order shows a plain word in the cell where the return has a link.
        QCOMPARE(s->GetCells(QStringLiteral("o_isimport"), ro), QStringLiteral("销售"));

        // The customer filter.
        s->AEDT_Partner->setText(QStringLiteral("李氏超市"));
        // The box's text and the chosen id are set separately, as a pick from the list would
        // deliver them.
        s->TipCustReturn(custB_);
        QVERIFY(s->Query());
        QCOMPARE(rowOf(s, QStringLiteral("o_ID"), idOf(open)), -1);
        QVERIFY(rowOf(s, QStringLiteral("o_ID"), idOf(audited)) >= 0);
        // The filter is also kept under its caption with the name as typed, not with the id.
        QCOMPARE(s->qQryWhere["上左"]["客户"].get<std::string>(), std::string("李氏超市"));

        // The links open the sales order.
        s->AEDT_Partner->clear();
        QVERIFY(s->Query());
        const int row = rowOf(s, QStringLiteral("o_ID"), idOf(open));
        s->edtOneRow(row);
        s->cpOneRow(row);
        // The host has noted one request per link, in call order: the edit first, then the copy.
        QCOMPARE(host_.opened.size(), 2);
        QCOMPARE(host_.opened[0].first, int(core::mtSell));
        QCOMPARE(host_.opened[0].second, QStringLiteral("{ID:%1,type:\"edt\"}").arg(idOf(open)));
        QCOMPARE(host_.opened[1].second, QStringLiteral("{ID:%1,type:\"cp\"}").arg(idOf(open)));
        // Deleting asks, the service deletes, the row goes.
        s->delOneRow(row);
        QCOMPARE(rowOf(s, QStringLiteral("o_ID"), idOf(open)), -1);
        std::string text;
        // Reading a deleted order still succeeds here; what shows the deletion is that the reply
        // holds no order.
        QVERIFY(core::ReadOdreDataRow(idOf(open).toStdString(), text));
        QVERIFY(!wire::ParseLenient(text).value.is_object() ||
                wire::ParseLenient(text).value.empty());
        // The audited order is refused by the service and stays listed.
        s->delOneRow(rowOf(s, QStringLiteral("o_ID"), idOf(audited)));
        QVERIFY(rowOf(s, QStringLiteral("o_ID"), idOf(audited)) >= 0);
    }

    void purchaseListOpensPurchaseOrders() {
        const Json po = order(10001, supp_, 5, 25);
        QVERIFY(!po.is_null());
        auto* s = open_<trade::TFFOdreList>();
        QCOMPARE(s->QueryObject()["tblType"].get<std::string>(), std::string("10001,10018"));
        // The date kinds name the three dates.
        for (int k = 0; k < 3; ++k) {
            // The kind is read from this property when the query is built, so setting it replaces
            // the choice in the menu.
            s->ATB_DateType->setProperty("Tag", k);
            QCOMPARE(s->QueryObject()["DateType"].get<std::string>(),
                     std::string(k == 0   ? "o_yd_date"
                                 : k == 1 ? "o_dh_date"
                                          : "o_acdh_date"));
        }
        // Back to the order date, the one order() fills with today. The new order has no delivery
        // date to be found by.
        s->ATB_DateType->setProperty("Tag", 0);
        QVERIFY(s->Query());
        const int row = rowOf(s, QStringLiteral("o_ID"), idOf(po));
        QVERIFY(row >= 0);
        s->edtOneRow(row);
        // value(0) gives an empty pair when nothing was opened, so the comparison fails cleanly
        // instead of reading past the end.
        QCOMPARE(host_.opened.value(0).first, int(core::mtOdre));
    }

    void salesLinesGatheredIntoAPurchaseOrder() {
        // Sales orders of 6 and 4; the second line bought for over two purchase orders.
        const Json a = order(10004, custA_, 6, 60);
        const Json b = order(10004, custB_, 4, 40);
        QVERIFY(!a.is_null() && !b.is_null());
        // Two purchase orders of 1 each are linked to the second line, which leaves 4 - 2 = 2 of
        // it to buy.
        QVERIFY(!order(10001, supp_, 1, 5, lineOf(b)).is_null());
        QVERIFY(!order(10001, supp_, 1, 5, lineOf(b)).is_null());
        auto* s = open_<trade::TFFSellToOdres>();
        s->ACHK_1->setChecked(false);
        QVERIFY2(s->Query(), qPrintable(day_.messages.join('|')));
        const int ra = rowOf(s, QStringLiteral("oe_ID"), lineOf(a));
        const int rb = rowOf(s, QStringLiteral("oe_ID"), lineOf(b));
        QVERIFY(ra >= 0 && rb >= 0);
        // The split line: two rows, its sales-order cells merged, the purchase cells apart.
        QCOMPARE(s->GetCells(QStringLiteral("oe_ID"), rb + 1), lineOf(b));
        // Values of the sales line are shown once over both rows, while each purchase order keeps
        // its own code cell.
        QVERIFY(s->ASG_Tp->IsMergedCell(s->GetFildColIdx(QStringLiteral("SumSl")), rb));
        QVERIFY(!s->ASG_Tp->IsMergedCell(s->GetFildColIdx(QStringLiteral("s_Code")), rb));
        // The rest to buy belongs to the sales line as a whole: 4 ordered less 1 and 1 already
        // bought.
        QCOMPARE(s->GetCells(QStringLiteral("s_SumSYCGSL"), rb), QStringLiteral("2"));
        QVERIFY(s->ASG_Tp->HasCheckBox(1, ra));

        // Ticking copies what is still to buy; typing a quantity ticks; emptying unticks.
        s->TickRow(ra, true);
        QCOMPARE(s->GetCells(QStringLiteral("InputSl"), ra), QStringLiteral("6"));
        // The amount is typed after the tick, so the hand-over carries a value of the user's
        // beside the copied quantity.
        s->SetCells(QStringLiteral("InputJE"), ra, QStringLiteral("30"));
        // The lower row of the split line is ticked and the upper row's state is checked, so one
        // tick counts for the whole line.
        s->TickRow(rb + 1, true);
        QVERIFY(s->ASG_Tp->CheckBoxState(1, rb));
        // A cell editor may still be open after the ticks; it is closed before the rows are read
        // and the picture is taken.
        s->Editors()->CloseEditor(true);
        // A picture is saved only when the environment names a folder; the short wait lets the
        // window finish painting.
        if (const QByteArray dir = qgetenv("QUILLO_SCREENSHOT_DIR"); !dir.isEmpty()) {
            QTest::qWait(300);
            window_->grab().save(QString::fromUtf8(dir) + QStringLiteral("/sell-to-purchase.png"));
        }
        const Json rows = s->HandOverRows();
        // Three grid rows take part but two objects come out. Counting the split line twice would
        // order its rest twice.
        QCOMPARE(int(rows.size()), 2); // one object for the split line
        QVERIFY(s->HandOver());
        QCOMPARE(host_.opened.size(), 1);
        QCOMPARE(host_.opened[0].first, int(core::mtOdre));
        const QString param = host_.opened[0].second;
        QVERIFY(param.startsWith(QStringLiteral("{ID:0,type:\"sell\",Data:{\"Data\":[")));

        // The purchase order reads the hand-over: one line of the commodity, summed.
        window_ = std::make_unique<QWidget>();
        auto* po = new trade::TFFOdres(window_.get());
        po->show();
        po->ACreate(param);
        // 6 from the first line and the remaining 2 of the second make one row of 8.
        QCOMPARE(po->GetCells(QStringLiteral("数量"), po->FirstLine()), QStringLiteral("8"));
        // Both sales-line ids stay in the row, joined by a comma, so that saving can link back to
        // each of them.
        QCOMPARE(po->GetCells(QStringLiteral("Sell_OEID"), po->FirstLine()),
                 lineOf(a) + QLatin1Char(',') + lineOf(b));
        // Saved, the purchase order is linked back from both sales lines.
        po->AEDT_Supp->setText(QStringLiteral("杭州饮品批发公司"));
        po->TipEReturn(supp_);
        core::ComboSelectText(po->ACB_Depot, QStringLiteral("主仓库"));
        if (po->ACB_User->count() == 0)
            core::ComboAddItem(po->ACB_User, QStringLiteral("1"), QStringLiteral("管理员"));
        po->ACB_User->setCurrentIndex(0);
        // The line carries its own warehouse beside the one chosen in the head, and it gets a
        // price before the sums are made.
        po->SetCells(QStringLiteral("仓库"), po->FirstLine(), QStringLiteral("主仓库"));
        po->SetCells(QStringLiteral("单价"), po->FirstLine(), QStringLiteral("3"));
        po->SumGridCol();
        QVERIFY2(po->SaveOrder(false, false), qPrintable(day_.messages.join('|')));
        // The id and the number are copied now because opening the next screen deletes this one.
        const QString poId = po->qCID, poCode = po->AEDT_DH->text();
        auto* back = open_<trade::TFFSellToOdres>();
        back->ACHK_1->setChecked(false);
        QVERIFY(back->Query());
        const int sCode = back->GetFildColIdx(QStringLiteral("s_Code"));
        // The second sales line now has several purchase orders and so several rows with its id.
        // The row must also show the new order's number to be the right one.
        for (const QString& l : {lineOf(a), lineOf(b)}) {
            int found = -1;
            for (int r = back->ASG_Tp->FirstDataRow(); r <= back->ASG_Tp->LastDataRow(); ++r)
                if (back->GetCells(QStringLiteral("oe_ID"), r) == l &&
                    back->ASG_Tp->Cell(sCode, r).contains(poCode))
                    found = r;
            QVERIFY2(found >= 0, qPrintable(l));
            host_.opened.clear();
            // Sends the signal of a click on the number, with the purchase order's id as the link
            // target.
            emit back->ASG_Tp->anchorClicked(found, sCode, poId);
            QCOMPARE(host_.opened.value(0).first, int(core::mtOdre));
            QCOMPARE(host_.opened.value(0).second,
                     QStringLiteral("{ID:%1,type:\"edt\"}").arg(poId));
        }
        window_ = std::make_unique<QWidget>();

        // Nothing ticked: the user is told.
        auto* again = open_<trade::TFFSellToOdres>();
        QVERIFY(again->Query());
        // Earlier texts are dropped so that the first entry is the one HandOver gives.
        day_.messages.clear();
        QVERIFY(!again->HandOver());
        QCOMPARE(day_.messages.value(0),
                 QStringLiteral("选择或输入至少一条销售订单数据后，再转进货订单吧！"));
    }

    void replenishmentTicksAndHandsOver() {
        QVERIFY(!order(10004, custA_, 50, 500).is_null());
        auto* s = open_<trade::TFFAutoOdres>();
        // Without a warehouse nothing is asked.
        s->ACB_Depot->setCurrentIndex(-1);
        s->ACB_Depot->setEditText(QString());
        QVERIFY(!s->Query());
        QVERIFY(day_.messages.value(0).contains(QStringLiteral("仓库")));
        // Builds "id name" entries from the service's store, the form in which the box keeps an id
        // beside its text.
        QStringList pairs;
        for (const Json& d : store::CacheRowsWhere(day_.fx.store(), 1, 1005, "1 = 1", {}, ""))
            pairs << QString::fromStdString(wire::ValueText(d["d_ID"]) + " " +
                                            wire::ValueText(d["d_dname"]));
        // Filled only when empty, which keeps warehouses from being listed twice.
        if (s->ACB_Depot->count() == 0)
            core::ComboLoadPairs(s->ACB_Depot, pairs.join(','), false);
        // An unknown name would give index -1 and leave no warehouse, and the query below would
        // then be refused.
        s->ACB_Depot->setCurrentIndex(s->ACB_Depot->findText(QStringLiteral("主仓库")));
        QVERIFY2(s->Query(), qPrintable(day_.messages.join('|')));
        const int row = rowOf(s, QStringLiteral("c_ID"), cid_);
        QVERIFY(row >= 0);
        QVERIFY(!s->GetCells(QStringLiteral("OderQty"), row).isEmpty());
        // The head box ticks every row and clears them again.
        s->ACHK_Head->setChecked(true);
        for (int r = s->ASG_Tp->FirstDataRow(); r <= s->ASG_Tp->LastDataRow(); ++r)
            QVERIFY(s->ASG_Tp->CheckBoxState(1, r));
        s->ACHK_Head->setChecked(false);
        // After the head box is cleared nothing may be left to hand over, so the single tick below
        // stands alone.
        QVERIFY(s->HandOverRows().empty());
        s->TickRow(row, true);
        QVERIFY(s->HandOver());
        QCOMPARE(host_.opened.value(0).first, int(core::mtOdre));
        // The rows lie under Data inside Data, as in the sales hand-over. They are copied out, so
        // the parsed text need not live on.
        const Json data =
            wire::ParseLenient(host_.opened[0].second.toStdString()).value["Data"]["Data"];
        QCOMPARE(int(data.size()), 1);
        // The ids travel as text, unlike the numbers order() sends; each must name the ticked
        // commodity and the chosen warehouse.
        QCOMPARE(QString::fromStdString(data[0]["c_ID"].get<std::string>()), cid_);
        QCOMPARE(QString::fromStdString(data[0]["Deptcd"].get<std::string>()), depot_);
    }

private:
    // Same as open(), under another name. In a test with a local variable called open, that
    // variable hides the method and open<...> would not compile as a call.
    template <class Screen> Screen* open_() { return open<Screen>(); }
};

QTEST_MAIN(TestOrderLists)
#include "tst_order_lists.moc"
