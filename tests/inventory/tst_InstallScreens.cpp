// The assembly and dismantling screens and their history lists against the demo shop: the rows
// a save sends and in what order, the checks that stop a save, the costs read back, copy and
// audit states, templates saved, chosen and deleted, and the list's query and cells.
#include "cache/CacheFixture.h"
#include "common/DialogDriver.h"

#include "app/CreateMenuFrame.h"
#include "core/dialogs/TFProgress.h"
#include "core/gateway/UServiceOps.h"
#include "core/util/MessageSink.h"
#include "inventory/TFFDismantle.h"
#include "inventory/TFFDismantleList.h"
#include "inventory/TFFInstall.h"
#include "inventory/TFFInstallList.h"
#include "workspace/TFPreview.h"
#include "workspace/UPrintGrid.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

using core::Json;
using inventory::TFFBaseInstall;

namespace {

// Builds a one-line goods-in document of the shape core::SaveUpAllData takes, which initTestCase
// uses to put the parts in stock. Head and line go out with an id of 0. qty must not be 0, since
// the line's price is worked out from it.
Json Receipt(qint64 commodity, qint64 depot, double qty, double amount) {
    Json head = {{"SR_ReCode", "10002"},   {"SR_ID", 0},      {"SR_Code", ""},
                 {"SR_SuppID", 0},         {"SR_SuppNm", ""}, {"SR_Date", "2026-01-02"},
                 {"SR_State", "其它入库"}, {"SR_Disj", 0},    {"SR_Fre", 0},
                 {"SR_Deposit", 0},        {"SR_Paym", 0},    {"SR_Account", ""}};
    // The price follows from the amount: 100 pieces for 500 give 5 each, 100 for 200 give 2 each.
    Json line = {{"SRE_CmID", commodity}, {"SRE_CDeptcd", depot},      {"SRE_Qty", qty},
                 {"SRE_Amount", amount},  {"SRE_Price", amount / qty}, {"SRE_ID", 0}};
    return {{"MainData", head}, {"SubData", Json::array({line})}, {"IsAuditing", false}};
}

} // namespace

// The test slots share one running service, started in initTestCase and not reset between them, so
// documents saved by one slot are still there for the next. FilledScreen gives most slots a fresh
// screen with the same contents, which each then changes in one respect. The two message handlers
// feed messages_ and take their answer from answer_, so a slot must clear or restore these around
// its own check.
class TestInstallScreens : public QObject {
    Q_OBJECT
    CacheFixture fx_;
    // Texts of information boxes and questions alike, in the order they came. The list grows
    // across slots, so a check on it starts with clear().
    QStringList messages_;
    // The reply given to a question from the code under test. A slot that sets it to false has to
    // put it back, as later slots count on yes.
    bool answer_ = true;
    QString partA, partB, item, depotName;
    qint64 depot = 0;

    // A screen with the item and two parts chosen, 4 A and 3 B for 2 of the item.
    std::unique_ptr<TFFBaseInstall> FilledScreen(bool assembly) {
        // Both screens are handled through their common base, so the steps below are the same for
        // assembling and for dismantling.
        std::unique_ptr<TFFBaseInstall> s;
        if (assembly)
            s = std::make_unique<inventory::TFFInstall>();
        else
            s = std::make_unique<inventory::TFFDismantle>();
        s->ACreate(QString());
        // The test session names no staff member of its own.
        [&] { QVERIFY(s->ACB_User->count() > 0); }();
        s->ACB_User->setCurrentIndex(0);
        core::ComboSelectValue(s->ACB_Depot, QString::number(depot));
        // No editor opens on its own: the cells are written below.
        s->isSys = true;
        // The choice lands in the current row, so the row is set before TipPGReturn. Row 0 is the
        // heading and row 1 the item's line.
        s->ASG_Top->SetCurrentRow(1);
        // QVERIFY leaves its function with a plain return, which a function returning a pointer
        // can't contain, hence the lambda. A failure is recorded, but it ends the lambda alone and
        // the filling goes on.
        [&] { QVERIFY(s->TipPGReturn(item)); }();
        int line = 0;
        for (const QString& id : {partA, partB}) {
            // Counted up before use, so part A goes to row 1 and part B to row 2, the rows the
            // quantities are written to below.
            s->ASG_M->SetCurrentRow(++line);
            [&] { QVERIFY(s->TipSGReturn(id)); }();
        }
        s->SetCell(s->ASG_Top, "数量", 1, "2");
        s->SetCell(s->ASG_M, "数量", 1, "4");
        s->SetCell(s->ASG_M, "数量", 2, "3");
        // Put back before the screen is handed out, so the tests meet it in its ordinary state.
        s->isSys = false;
        return s;
    }

private slots:
    void initTestCase() {
        // The handlers are set before the service starts, so that messages from the start and from
        // the first data load are collected as well.
        core::SetInfoMessageHandler([this](QWidget*, const QString& t) { messages_ << t; });
        core::SetAskMessageHandler([this](QWidget*, const QString& t) {
            messages_ << t;
            return answer_;
        });
        QVERIFY2(fx_.start(), qPrintable(fx_.service.error()));
        QVERIFY(core::UpdateToClient("all", false));
        // The main user, who may change everyone's documents.
        Json session = core::SessionHost().UserData();
        // The session is a copy: the changed flag takes effect when the whole object is handed
        // back with SetUserData.
        session["S"]["US_IsMain"] = "1";
        core::SessionHost().SetUserData(session);
        // The offset is left open at the end. With the fixed order by c_ID, offsets 0, 1 and 2
        // give three different commodities, and the three flags at 0 keep out those that need
        // extra entries such as serial numbers.
        const std::string plain = "SELECT c_ID FROM cmmdt WHERE c_isIMEI = 0 AND c_isShel = 0 AND "
                                  "c_isUnt = 0 ORDER BY c_ID LIMIT 1 OFFSET ";
        partA = QString::fromStdString(FirstText(fx_.store(), plain + "0"));
        partB = QString::fromStdString(FirstText(fx_.store(), plain + "1"));
        item = QString::fromStdString(FirstText(fx_.store(), plain + "2"));
        // Checked before the ids are used: toLongLong would quietly turn an empty id into 0 in the
        // receipts below.
        QVERIFY(!partA.isEmpty() && !partB.isEmpty() && !item.isEmpty());
        depotName = QString::fromStdString(
            FirstText(fx_.store(), "SELECT d_dname FROM depot ORDER BY d_ID LIMIT 1"));
        // Same table, order and limit as the query for the name, so depotName and depot describe
        // the same warehouse.
        depot = std::stoll(FirstText(fx_.store(), "SELECT d_ID FROM depot ORDER BY d_ID LIMIT 1"));
        std::string out;
        // Gives the tests stock to draw on: 100 of A at 5 and 100 of B at 2. The demo shop may
        // hold these parts already at another cost, so later checks compare booked costs with each
        // other and not with fixed figures.
        QVERIFY(core::SaveUpAllData(Receipt(partA.toLongLong(), depot, 100, 500).dump(), out));
        QVERIFY(core::SaveUpAllData(Receipt(partB.toLongLong(), depot, 100, 200).dump(), out));
    }

    // The rows that leave stock come first: the parts of an assembly, the item of a dismantling.
    void payloadRowOrder_data() {
        QTest::addColumn<bool>("assembly");
        QTest::addColumn<QList<int>>("codes");
        // 10005 marks a row leaving stock and 10002 one coming in. Assembling sends two parts out
        // and one item in; dismantling sends one item out and two parts in, so both have three
        // rows.
        QTest::newRow("assembly") << true << QList<int>{10005, 10005, 10002};
        QTest::newRow("dismantling") << false << QList<int>{10005, 10002, 10002};
    }
    void payloadRowOrder() {
        QFETCH(bool, assembly);
        QFETCH(QList<int>, codes);
        auto s = FilledScreen(assembly);
        // A fee of nothing needs no description, however it is written.
        s->AEDT_Fre->setText("0.00");
        s->ACB_Frend->setCurrentText(QString());
        Json p;
        QVERIFY(s->BuildPayload(false, p));
        QList<int> got;
        // The order of the rows is what is tested, so the codes are gathered in sequence and
        // compared as a list.
        for (const Json& r : p["SubData"])
            got << r["SRE_ReCode"].get<int>();
        QCOMPARE(got, codes);
        // The head has a code of its own, apart from those of the rows: 10022 for an assembly,
        // 10023 for a dismantling.
        QCOMPARE(p["MainData"]["SR_ReCode"].get<int>(), assembly ? 10022 : 10023);
        // The name stands once between commas, although the document has three rows.
        QCOMPARE(QString::fromStdString(p["MainData"]["SR_DeptNm"]), ',' + depotName + ',');
        // The summary of commodities ends with a count of two, the parts; the item is not counted
        // in it.
        QVERIFY(QString::fromStdString(p["MainData"]["SR_Cmmdts"]).endsWith("...2项"));
    }

    // What stops a save, and what it says.
    void saveChecks_data() {
        // A keyword that picks the one edit saveChecks makes to an otherwise complete screen. The
        // second column is a piece of text that must turn up among the messages.
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("message");
        QTest::newRow("no item") << "item"
                                 << "请输入组合件商品！！";
        QTest::newRow("only part deleted") << "delete"
                                           << "一行有效数据都没有录入，保存不了啊！！";
        QTest::newRow("fee without description") << "fee"
                                                 << "费用说明";
        QTest::newRow("part without warehouse") << "depot"
                                                << "行信息不完整不能保存";
    }
    // Starts from a screen that payloadRowOrder shows to be fit for saving, so a refusal comes
    // from the one change made here.
    void saveChecks() {
        QFETCH(QString, change);
        QFETCH(QString, message);
        auto s = FilledScreen(true);
        // Without its C_ID the top line counts as having no item, whatever the other cells still
        // show.
        if (change == "item")
            s->SetCell(s->ASG_Top, "C_ID", 1, QString());
        if (change == "delete") {
            s->SetCell(s->ASG_M, "C_ID", 2, QString());
            s->SetCell(s->ASG_M, "del", 1, "DEL");
        }
        if (change == "fee") {
            // A fee other than nothing calls for a description. Compare payloadRowOrder, where
            // "0.00" passes with the description empty.
            s->AEDT_Fre->setText("1.00");
            s->ACB_Frend->setCurrentText(QString());
        }
        if (change == "depot") {
            // This case puts a question to the user, so the answer is set to no to have the save
            // given up.
            s->SetCell(s->ASG_M, "仓库", 2, QString());
            answer_ = false;
        }
        // Cleared after the edits, so that what is searched below comes from BuildPayload and not
        // from filling the screen.
        messages_.clear();
        Json p;
        QVERIFY(!s->BuildPayload(false, p));
        // Restored ahead of the last check, because a failing QVERIFY2 returns at once and would
        // leave the next case with a no.
        answer_ = true;
        // The messages are joined and searched for a fragment, so further messages in the same run
        // do no harm. The joined text is also the failure output.
        QVERIFY2(messages_.join('|').contains(message), qPrintable(messages_.join('|')));
    }

    void duplicatesAndUnknownScanCodes() {
        auto s = FilledScreen(true);
        messages_.clear();
        // Row 3 is the first free line after the two parts. Anything wrongly accepted would land
        // there, which the last check of this slot looks at.
        s->ASG_M->SetCurrentRow(3);
        QVERIFY(!s->TipSGReturn(item));
        QVERIFY(!s->TipSGReturn(partA));
        QCOMPARE(messages_, QStringList({"不能重复输入物品！！", "不能重复输入物品！！"}));
        messages_.clear();
        // An unknown code gives an empty id, and TipSGReturn answers that with its own "not found"
        // message instead of the one about duplicates.
        QVERIFY(!s->TipSGReturn(s->QRCodeToCmmdID("no-such-code")));
        QCOMPARE(messages_, QStringList{"没有找到该商品！"});
        QVERIFY(s->Cell(s->ASG_M, "C_ID", 3).isEmpty());
    }

    // A stored code and a scan are cleaned alike: separators on either side still match.
    void scanCodesMatchWhateverTheirSeparators_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("scanned");
        QTest::addColumn<bool>("found");
        QTest::newRow("same") << "690123"
                              << "690123" << true;
        // The stored code "69-01/23" loses the dash and the slash and becomes 690123, the same as
        // the scan.
        QTest::newRow("stored with separators") << "69-01/23"
                                                << "690123" << true;
        QTest::newRow("scanned with separators") << "690123"
                                                 << "69-0123" << true;
        QTest::newRow("padded scan") << "690123"
                                     << " 690123 " << true;
        QTest::newRow("another code") << "690123"
                                      << "690124" << false;
        // Both sides come to the same empty text and must still not match, or an empty scan would
        // pick a commodity that has no code.
        QTest::newRow("nothing scanned") << ""
                                         << "" << false;
    }
    void scanCodesMatchWhateverTheirSeparators() {
        QFETCH(QString, stored);
        QFETCH(QString, scanned);
        QFETCH(bool, found);
        inventory::TFFInstall s;
        s.ACreate(QString());
        // Replaces the commodity data after ACreate with a single row, so that a hit can come from
        // the stored code under test and from nothing else.
        s.cmmdtJonsData = Json{
            {"data", Json::array({Json{{"c_cmmid", "77"}, {"s_QRcode", stored.toStdString()}}})}};
        // The expected value for a miss is a null QString; QCOMPARE takes null and empty strings
        // as equal.
        QCOMPARE(s.QRCodeToCmmdID(scanned), found ? QString("77") : QString());
    }

    // A selected line stays readable: a stored line's name takes the selection's text colour,
    // a line marked deleted keeps its red on a lighter selection.
    void selectedStoredLinesStayReadable() {
        auto s = FilledScreen(true);
        // Saved first, because the test is about stored lines: these stay in the grid when deleted
        // and get the "DEL" mark, as the check below shows.
        QVERIFY(s->SaveData(false, false));
        answer_ = true;
        s->delGridRow(2);
        QCOMPARE(s->Cell(s->ASG_M, "del", 2), QString("DEL"));
        // The deleted line leaves the subtotal, which shows what the save keeps.
        const int footer = s->ASG_M->RowCount() - 1;
        QCOMPARE(s->Cell(s->ASG_M, "数量", footer),
                 workspace::FooterTotalText(s->Cell(s->ASG_M, "数量", 1).toDouble()));
        // The checks below read painted pixels, so the screen gets a fixed size and is waited for
        // until it is exposed.
        s->resize(1280, 760);
        s->show();
        QVERIFY(QTest::qWaitForWindowExposed(s.get()));
        // Contrast ratio of two colours as the eye reads them (1 alike, 21 black on white).
        auto luminance = [](const QColor& c) {
            auto lin = [](double v) {
                v /= 255;
                return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
            };
            return 0.2126 * lin(c.red()) + 0.7152 * lin(c.green()) + 0.0722 * lin(c.blue());
        };
        auto contrast = [&](const QColor& a, const QColor& b) {
            const double la = luminance(a), lb = luminance(b);
            // The lighter colour goes on top, so the order of the arguments doesn't matter. The
            // added 0.05 avoids a division by zero and sets the range: white on black is 1.05 /
            // 0.05 = 21.
            return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
        };
        struct Look {
            QRgb background = 0;     // the commonest colour of the cell
            double textContrast = 1; // the strongest contrast of a pixel to it
            int red = 0;
        };
        const int nameCol = s->GetColIdxB(s->ASG_M, "商品名称");
        // Measures the name cell of one row from a picture of the grid. It shows the state at the
        // moment of the call, so the caller selects the row first.
        auto look = [&](int row) {
            const QImage img = s->ASG_M->grab().toImage();
            // One pixel is taken off each side to keep the cell's border lines out of the count.
            const QRect r = s->ASG_M->CellRect(nameCol, row).adjusted(1, 1, -1, -1);
            QHash<QRgb, int> count;
            Look l;
            for (int x = r.left(); x < r.right(); ++x)
                for (int y = r.top(); y < r.bottom(); ++y) {
                    const QColor c = img.pixelColor(x, y);
                    // Keeps the leading colour while counting. The first pixel wins because the
                    // starting value 0 has no count, and on a tie the earlier colour stays.
                    if (++count[c.rgb()] > count.value(l.background))
                        l.background = c.rgb();
                    // The comparison adds 1 for a strongly red pixel. Pale blends at the edges of
                    // letters miss the limits and are not counted.
                    l.red += c.red() > 200 && c.green() < 80 && c.blue() < 80;
                }
            // Letter edges are blended with the background, so the strongest contrast found is
            // taken as that of the text itself.
            for (auto it = count.cbegin(); it != count.cend(); ++it)
                l.textContrast = std::max(l.textContrast, contrast(it.key(), l.background));
            return l;
        };
        s->ASG_M->SetCurrentRow(3);
        QCoreApplication::processEvents();
        const Look stored = look(1), deleted = look(2);
        s->ASG_M->SetCurrentRow(1);
        QCoreApplication::processEvents();
        const Look storedSelected = look(1);
        s->ASG_M->SetCurrentRow(2);
        QCoreApplication::processEvents();
        const Look deletedSelected = look(2);
        // Guards for the checks that follow: if the background had not changed, those would be
        // measuring an unselected line.
        QVERIFY2(storedSelected.background != stored.background, "line 1 is drawn selected");
        QVERIFY2(deletedSelected.background != deleted.background, "line 2 is drawn selected");
        QVERIFY2(storedSelected.textContrast >= 3,
                 qPrintable(QString::number(storedSelected.textContrast)));
        // More than ten red pixels, so that a stray one can't pass for red text.
        QVERIFY(deletedSelected.red > 10);
        QVERIFY2(deletedSelected.textContrast >= 2.5,
                 qPrintable(QString::number(deletedSelected.textContrast)));
        // Pictures are written when the variable names a folder. The folder has to exist, as
        // saving a pixmap creates none.
        const QString dir = qEnvironmentVariable("QUILLO_SHOT_DIR");
        if (!dir.isEmpty())
            for (int row : {1, 2}) {
                s->ASG_M->SetCurrentRow(row);
                QCoreApplication::processEvents();
                s->grab().save(dir + QString("/assembly-selected-line-%1.png").arg(row));
            }
    }

    // Saved, read back with the service's costs; copied; audited and taken back.
    void saveCopyAuditAndUnaudit() {
        auto s = FilledScreen(true);
        // The second argument asks for auditing: with false the document is stored and stays
        // editable, with true it ends in isAuditing, as further down.
        QVERIFY(s->SaveData(false, false));
        QCOMPARE(s->InputState, core::isEdit);
        const QString id = s->qCID;
        QVERIFY(id.toLongLong() > 0);
        // The item at what its parts cost, as the service booked them.
        const double parts = s->Cell(s->ASG_M, "成本金额", 1).toDouble() +
                             s->Cell(s->ASG_M, "成本金额", 2).toDouble();
        // Without this, costs that were all 0 would pass the comparison below.
        QVERIFY(parts > 0);
        QCOMPARE(s->Cell(s->ASG_Top, "成本金额", 1).toDouble(), parts);
        // Two of the item were made, so the unit cost is half the parts' cost, rounded to two
        // decimals: 26 would give 13.
        QCOMPARE(s->Cell(s->ASG_Top, "成本单价", 1).toDouble(), std::round(parts / 2 * 100) / 100);
        // The footer leaves the 小计 column empty but adds up the cost column, which must agree with
        // the two lines read above.
        QCOMPARE(s->Cell(s->ASG_M, "小计", s->ASG_M->RowCount() - 1), QString());
        QCOMPARE(s->ASG_M->Cell(s->GetColIdxB(s->ASG_M, "成本金额"), s->ASG_M->RowCount() - 1)
                     .toDouble(),
                 parts);
        // A stored line has an O_ID. The copy further down must have lost it, and that check means
        // something because it is filled here.
        QVERIFY(!s->Cell(s->ASG_M, "O_ID", 1).isEmpty());
        // The item line carries no links that could act on part line 1.
        QVERIFY(!s->Cell(s->ASG_Top, "操作", 1).contains("href=\"del\""));

        QVERIFY(s->SaveData(false, true));
        QCOMPARE(s->InputState, core::isAuditing);
        QVERIFY(s->qIsReadOnly);
        // The button names the step that is possible next, so after auditing it offers to take the
        // audit back, and after UnAudit to audit again.
        QCOMPARE(s->AGB_Auditing->text(), QString("反审核"));
        s->UnAudit();
        QCOMPARE(s->InputState, core::isEdit);
        QCOMPARE(s->AGB_Auditing->text(), QString("审核"));

        // Audited again, then opened as a copy: a new document with a plain audit button.
        QVERIFY(s->SaveData(false, true));
        inventory::TFFInstall copy;
        // The argument is not strict JSON: its keys carry no quotes. For document 12 it reads
        // {ID:12,type:"cp"}.
        copy.ACreate(QString("{ID:%1,type:\"cp\"}").arg(id));
        QCOMPARE(copy.InputState, core::isInsert);
        QCOMPARE(copy.qCID, QString("0"));
        QCOMPARE(copy.AGB_Auditing->text(), QString("审核"));
        // Ids and old quantities belong to the original's stored lines; the copy has to be saved
        // as a document with lines of its own.
        QVERIFY(copy.Cell(copy.ASG_M, "O_ID", 1).isEmpty());
        QVERIFY(copy.Cell(copy.ASG_M, "Old_Qty", 1).isEmpty());
        QVERIFY(!copy.qIsReadOnly);
        // Un-audit is never sent for a document not stored.
        copy.UnAudit();
        QCOMPARE(copy.qCID, QString("0"));
        copy.ACB_User->setCurrentIndex(0);
        QVERIFY(copy.SaveData(false, false));
        // A different id shows that the copy was stored beside the original and didn't replace it.
        QVERIFY(copy.qCID != id);

        // The history list shows both, the audited one with its mark and without delete.
        inventory::TFFInstallList list;
        list.ACreate(QString());
        // An early start date, so that the list's date range doesn't leave out the documents just
        // saved.
        list.ADT_S->setDate(QDate(2000, 1, 1));
        list.RunQuery();
        int audited = -1;
        // LastDataRow is itself a data row, hence the <=. If the id isn't found, audited stays at
        // -1 and the check below fails.
        for (int r = list.ASG_Tp->FirstDataRow(); r <= list.ASG_Tp->LastDataRow(); ++r)
            if (list.GetCells("SR_ID", r) == id)
                audited = r;
        QVERIFY(audited > 0);
        QVERIFY(list.GetCells("B", audited).contains("edt"));
        QVERIFY(!list.GetCells("B", audited).contains("\"del\""));
        // Parts one under the other.
        QCOMPARE(list.GetCells("SQty", audited).count("<P"), 2);
    }

    void listQueries() {
        inventory::TFFDismantleList dis;
        dis.ACreate(QString());
        // The query is JSON text, so it is parsed and its keys read one by one; unlike a
        // comparison of the text, this doesn't depend on their order.
        Json q = Json::parse(dis.QueryText().toStdString());
        // A dismantling's first row is the item leaving stock, code 10005; 10023 is the code its
        // head carries in payloadRowOrder.
        QCOMPARE(QString::fromStdString(q["MainType"]), QString("10005"));
        QCOMPARE(QString::fromStdString(q["tblType"]), QString("10023"));
        QCOMPARE(QString::fromStdString(q["eDate"]), QString());
        QCOMPARE(q["CmmdtType"].get<int>(), 0);
        // The menu's second entry is triggered directly, with no need to open the menu, and the
        // type in the query goes from 0 to 1.
        dis.ATB_RQ->menu()->actions().at(1)->trigger();
        QCOMPARE(Json::parse(dis.QueryText().toStdString())["CmmdtType"].get<int>(), 1);
        dis.FillRows("[]");
        // An empty reply still leaves one data row, a blank one: last minus first plus 1 is 1.
        QCOMPARE(dis.ASG_Tp->LastDataRow() - dis.ASG_Tp->FirstDataRow() + 1, 1);
    }

    // Saved as a template, chosen through the chooser, and deleted.
    void templateSavedChosenAndDeleted() {
        auto s = FilledScreen(true);
        s->SetCell(s->ASG_M, "O_ID", 2, "999999"); // a stored line the user deleted
        s->SetCell(s->ASG_M, "del", 2, "DEL");
        // Set up before SaveAsTemplate, which waits in its input dialog; the helper answers from
        // inside that wait.
        auto seen = testing::FillNextInputDialog("常用组装");
        s->SaveAsTemplate();
        QVERIFY(seen->seen);
        std::string out;
        QVERIFY(core::ReadTempletData("1", out));
        Json mine;
        // Searched by name, as the reply may hold other templates. If none matches, mine stays
        // null and is_object fails.
        for (const Json& t : Json::parse(out))
            if (t.value("TM_Name", "") == "常用组装")
                mine = t;
        QVERIFY(mine.is_object());
        // The rows are stored as text inside the template, so they need a second parse.
        const Json rows = Json::parse(mine["TM_Sub"].get<std::string>());
        // The item first, and no deleted line.
        QCOMPARE(rows.size(), size_t(2));
        // 10002 is the item coming in. In a template it leads, whereas the payload of an assembly
        // puts the parts first.
        QCOMPARE(rows[0]["SRE_ReCode"].get<int>(), 10002);

        inventory::TFFInstall fresh;
        fresh.ACreate(QString());
        auto chosen = testing::OnNextModal([](QWidget* w) {
            auto* grid = w->findChild<QTableWidget*>(QStringLiteral("ASG_Tp"));
            // Double-clicks the first template in the chooser. The checks below hold if that is
            // the one saved above.
            if (grid && grid->rowCount() > 0)
                emit grid->cellDoubleClicked(0, 3);
            // The double click may already have closed the chooser; the button is pressed if it is
            // still open.
            if (w->isVisible())
                testing::ClickButton(w, QStringLiteral("btn2"));
        });
        fresh.LoadTemplate();
        QVERIFY(chosen->seen);
        QCOMPARE(fresh.Cell(fresh.ASG_Top, "C_ID", 1), item);
        QVERIFY(!fresh.Cell(fresh.ASG_Top, "操作", 1).contains("href=\"del\""));
        QCOMPARE(fresh.Cell(fresh.ASG_M, "C_ID", 1), partA);
        QCOMPARE(fresh.Cell(fresh.ASG_M, "数量", 1), QString("4"));
        // Part B was marked deleted when the template was saved, so the second line stays empty.
        QVERIFY(fresh.Cell(fresh.ASG_M, "C_ID", 2).isEmpty());
        // Takes the template out again, so that it doesn't remain for whatever runs later, and
        // tests the deletion at the same time.
        QVERIFY(core::DelTempletData(std::to_string(mine["TM_ID"].get<long long>()), out));
        QVERIFY(core::ReadTempletData("1", out));
        for (const Json& t : Json::parse(out))
            QVERIFY(t.value("TM_Name", "") != "常用组装");
    }

    // A serial item assembled from two parts, saved and previewed; with QUILLO_SHOT_DIR set the
    // screen and its preview are saved as pictures there.
    void serialItemSavedAndPreviewed() {
        const QString serial = QString::fromStdString(FirstText(
            fx_.store(), "SELECT c_ID FROM cmmdt WHERE c_isIMEI = 1 ORDER BY c_ID LIMIT 1"));
        if (serial.isEmpty())
            QSKIP("the demo shop has no serial commodity");
        inventory::TFFInstall s;
        s.ACreate(QString());
        s.ACB_User->setCurrentIndex(0);
        core::ComboSelectValue(s.ACB_Depot, QString::number(depot));
        s.isSys = true;
        s.ASG_Top->SetCurrentRow(1);
        QVERIFY(s.TipPGReturn(serial));
        // Two serial numbers in one cell, split by a comma, to go with the quantity of 2 set on
        // the next line.
        s.SetCell(s.ASG_Top, "序列号", 1, "ZZ-PIC-0001,ZZ-PIC-0002");
        s.SetCell(s.ASG_Top, "数量", 1, "2");
        int line = 0;
        for (const QString& id : {partA, partB}) {
            s.ASG_M->SetCurrentRow(++line);
            QVERIFY(s.TipSGReturn(id));
        }
        s.SetCell(s.ASG_M, "数量", 1, "2");
        s.isSys = false;
        s.AEDT_Fre->setText("0");
        s.resize(1280, 760);
        s.show();
        QVERIFY(s.SaveData(false, false));
        // Read after the save, to show that the serial numbers and the quantity come through it
        // unchanged.
        QCOMPARE(s.Cell(s.ASG_Top, "序列号", 1), QString("ZZ-PIC-0001,ZZ-PIC-0002"));
        QCOMPARE(s.Cell(s.ASG_Top, "数量", 1), QString("2"));
        const QString dir = qEnvironmentVariable("QUILLO_SHOT_DIR");
        if (!dir.isEmpty()) {
            // Narrow notes, so that the serial numbers show beside them.
            for (platform::QuilloGrid* g : {s.ASG_Top, s.ASG_M})
                g->SetColWidth(s.GetColIdxB(g, "备注"), 120);
            QCoreApplication::processEvents();
            s.grab().save(dir + "/assembly-serial.png");
        }
        // Stays at -1 if no preview ever appears, so the check at the end catches both a missing
        // preview and an empty one.
        int records = -1;
        QTimer poll;
        poll.setInterval(50);
        // PrintDoc doesn't return while the preview is open, so the timer works on the preview
        // from within that wait.
        connect(&poll, &QTimer::timeout, this, [&] {
            workspace::TFPreview* dlg = workspace::CurrentPreview();
            // Not ready yet: the timer runs on and looks again 50 ms later.
            if (!dlg || !dlg->isVisible() || core::InputBlock::Active())
                return;
            // Stopped before anything else, because the processEvents calls below would let the
            // timer fire again in the middle of this handler.
            poll.stop();
            records = dlg->GridppReport1().RecordCount();
            if (!dir.isEmpty()) {
                dlg->resize(1100, 900);
                QCoreApplication::processEvents();
                dlg->FitWidthClick();
                QCoreApplication::processEvents();
                dlg->grab().save(dir + "/assembly-print-preview.png");
            }
            // Closes the preview, which lets PrintDoc return to the test.
            dlg->reject();
        });
        poll.start();
        s.PrintDoc(true);
        QVERIFY2(records > 0, qPrintable(messages_.join('|')));
    }

    void frameFactoryMakesTheScreens() {
        for (int mt : {int(core::mtInstall), int(core::mtDismantle), int(core::mtInstallList),
                       int(core::mtDismantleList)}) {
            // The factory gets no parent, so the pointer owns the screen and deletes it at the end
            // of each round.
            std::unique_ptr<QWidget> w(app::CreateMenuFrame(nullptr, core::TMenuType(mt)));
            QVERIFY(w);
        }
    }
};

QTEST_MAIN(TestInstallScreens)
#include "tst_InstallScreens.moc"
