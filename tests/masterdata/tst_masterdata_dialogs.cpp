// The master-data dialogs against quillo-service: add, change, delete and the refusals, with the
// cached tables following after synchronisation.
#include "MasterDataFixture.h"
#include "common/DialogDriver.h"
#include "core/cache/UCacheSync.h"
#include "core/util/MessageSink.h"
#include "masterdata/TFBasicin.h"
#include "masterdata/TFCmmdtType.h"
#include "masterdata/TFDepot.h"
#include "masterdata/TFMinQty.h"
#include "masterdata/TFPrEdit.h"
#include "masterdata/TFUnitEdit.h"
#include "platform/QuilloGrid.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

using namespace core;
using namespace dialogs_test;
using namespace masterdata;
using namespace masterdata_test;
using testing::ClickButton;
using testing::OnNextModal;

namespace {

// This second account exists so that refusedRightsSay can log in as someone who lacks the rights
// to the dialogs.
const QString kStaff = QStringLiteral("店员");
const QString kStaffPass = QStringLiteral("pw1");

// Returns the first match or -1, so callers test for > 0 when a row must exist and < 0 when it
// must be gone. The index holds only until the grid changes, which is why tests look a row up
// again after an edit.
int RowOf(platform::QuilloGrid* g, int col, const QString& text) {
    for (int r = g->FirstDataRow(); r <= g->LastDataRow(); ++r)
        if (g->Cell(col, r) == text)
            return r;
    return -1;
}

// Clicks a link of a grid row as the user does (the signal the grid sends on a click).
void Link(platform::QuilloGrid* g, int row, const char* href) {
    // The column is fixed at 1, so row and href are what distinguish one link from another.
    emit g->anchorClicked(row, 1, QString::fromLatin1(href));
}

// Reads the local cache through its own connection, not the service, so it shows whether
// synchronisation has happened. Table and column become part of the query text, while the value is
// bound as a parameter.
bool CacheHas(const char* table, const char* column, const QString& value) {
    TSQLiteDB cache;
    return bool(cache.getRow(
        table, SqlFilter(std::string(column) + " = ?", Json::array({value.toStdString()}))));
}

} // namespace

// Qt Test runs the slots in the order they are declared, and they share one shop, so later tests
// build on earlier data: minimumStockDialog needs the warehouse 主仓 from warehouseDialog and the
// categories 水果 and 苹果 from categoryDialog. In each dialog test a handler is registered with
// OnNextModal first, then the Show function opens the dialog and the handler drives it.
class TstMasterDataDialogs : public QObject {
    Q_OBJECT
    Shop shop;
    // Parent for the dialogs under test, shown once in initTestCase.
    QWidget owner;
    // Questions put to the user since the current test began, in order, for checking their wording
    // and number.
    QStringList asked;
    // The reply given to every question. Set it to false to play a user who declines.
    bool answer = true;
    // Id of the main account, under which PutCommodity stores the test commodities.
    qint64 account = 0;

private slots:
    void initTestCase() {
        // The service object may be missing if the start fails early, so the pointer is checked
        // before its error text is read.
        QVERIFY2(shop.start({{kStaff, kStaffPass}}), qPrintable(shop.svc ? shop.svc->error() : ""));
        QVERIFY(shop.login(kMain, kMainPass));
        account = QString::fromStdString(SessionHost().GetUserDataStr("M", "US_ID")).toLongLong();
        // Questions are recorded and answered at once, so no message box waits for a user and
        // stalls the run.
        SetAskMessageHandler([this](QWidget*, const QString& t) {
            asked << t;
            return answer;
        });
        owner.resize(1000, 700);
        owner.show();
    }
    // Runs before each test function, so messages, questions or a declined answer left by one test
    // do not affect the next.
    void init() {
        shop.messages.clear();
        asked.clear();
        answer = true;
    }

    void warehouseDialog() {
        // The commodity names 主仓 as its default warehouse before that warehouse is created. This
        // is what makes the later deletion of 主仓 fail.
        QVERIFY(PutCommodity(shop.svc->dataDir(), account, 801, {{"c_dDepot", "主仓"}}));
        // Checks inside the handlers are collected here, because a failing QVERIFY would return
        // only from the lambda and leave the dialog open.
        bool ok = true;
        auto seen = OnNextModal([&](QWidget* d) {
            auto* dlg = static_cast<TFDepot*>(d);
            auto* g = dlg->ASG_Tp;
            // The closing "新增仓库" row opens the editor.
            auto add = [&](const QString& name, bool taken) {
                OnNextModal([&, name, taken](QWidget* e) {
                    auto* ed = static_cast<TFDepotEdit*>(e);
                    ok = ok && ed->windowTitle() == QStringLiteral("新建库房");
                    ed->AEDT_Name->setText(name);
                    ed->AEDT_Tel->setText(QStringLiteral("123"));
                    ClickButton(e, QStringLiteral("btn1"));
                    // A refused name leaves the editor open.
                    ok = ok && e->isVisible() == taken;
                    // After a refusal the editor has to be closed by hand, or the click that
                    // opened it would not return.
                    if (taken)
                        ClickButton(e, QStringLiteral("btn2"));
                });
                // The handler is registered before this click because the click opens the editor.
                // The last row is asked for on each call, since it moves down as warehouses are
                // added.
                Link(g, g->LastDataRow(), "add");
            };
            add(QStringLiteral("主仓"), false);
            add(QStringLiteral("副仓"), false);
            // The repeated name must be refused, and the text 已存在 checked at the end comes from
            // this attempt.
            add(QStringLiteral("主仓"), true);
            ok = ok && RowOf(g, TFDepot::cName, QStringLiteral("副仓")) > 0 &&
                 RowOf(g, TFDepot::cName, QStringLiteral("主仓")) > 0;
            // Rename 副仓 and lock it.
            const int r = RowOf(g, TFDepot::cName, QStringLiteral("副仓"));
            OnNextModal([&](QWidget* e) {
                auto* ed = static_cast<TFDepotEdit*>(e);
                // The title tells a change from an addition, and the telephone entered on creation
                // must have been loaded back.
                ok = ok && ed->windowTitle() == QStringLiteral("库房信息修改") &&
                     ed->AEDT_Tel->text() == QStringLiteral("123");
                ed->AEDT_Name->setText(QStringLiteral("二号仓"));
                ClickButton(e, QStringLiteral("btn1"));
            });
            Link(g, r, "edt");
            // The row is looked up by its new name, as the index from before the rename may no
            // longer fit.
            const int r2 = RowOf(g, TFDepot::cName, QStringLiteral("二号仓"));
            ok = ok && r2 > 0;
            Link(g, r2, "ulck");
            ok = ok &&
                 g->Cell(TFDepot::cDState, RowOf(g, TFDepot::cName, QStringLiteral("二号仓"))) ==
                     QStringLiteral("1");
            // The default warehouse of a commodity is kept; the other one goes.
            Link(g, RowOf(g, TFDepot::cName, QStringLiteral("主仓")), "del");
            ok = ok && RowOf(g, TFDepot::cName, QStringLiteral("主仓")) > 0;
            Link(g, RowOf(g, TFDepot::cName, QStringLiteral("二号仓")), "del");
            ok = ok && RowOf(g, TFDepot::cName, QStringLiteral("二号仓")) < 0;
            // A refresh shows the service's state, not the cache from before the deletion.
            ok = ok && ClickButton(d, QStringLiteral("btn3"));
            ok = ok && RowOf(g, TFDepot::cName, QStringLiteral("二号仓")) < 0 &&
                 RowOf(g, TFDepot::cName, QStringLiteral("主仓")) > 0;
            ClickButton(d, QStringLiteral("btn2"));
        });
        QVERIFY(ShowDepotDlg(&owner));
        // ok starts as true, so it would also pass if the handler had never run. This check rules
        // that out.
        QVERIFY(seen->seen);
        QVERIFY(ok);
        QVERIFY(shop.messages.join("").contains("已存在"));
        QVERIFY(shop.messages.join("").contains("默认仓库"));
        QVERIFY(asked.contains(QStringLiteral("确定要改变仓库的锁定状态吗？")));
        QVERIFY(asked.contains(QStringLiteral("确定要删除仓库\"二号仓\"吗？")));
        // Closed with changes: the cache follows the service.
        QVERIFY(CacheHas("depot", "d_dname", QStringLiteral("主仓")));
        QVERIFY(!CacheHas("depot", "d_dname", QStringLiteral("二号仓")));
    }

    void categoryDialog() {
        bool ok = true;
        auto seen = OnNextModal([&](QWidget* d) {
            auto* g = static_cast<TFCmmdtType*>(d)->ASG_Tp;
            // Row 1 is the root category, and the links on row 1 below act on it.
            ok = ok && g->Cell(TFCmmdtType::cName, 1) == QStringLiteral("全部类别");
            // Two additions under the root in one showing of the new-category dialog.
            OnNextModal([&](QWidget* n) {
                auto* nd = static_cast<TFCmmdtTypeNew*>(n);
                // Button btn1 saves and keeps the dialog open, so the second name is entered in
                // the same showing. The label checked afterwards must still name the root as
                // parent.
                for (const char* name : {"水果", "蔬菜"}) {
                    nd->AEDT_tp->setText(QString::fromUtf8(name));
                    ClickButton(n, QStringLiteral("btn1"));
                }
                ok = ok && nd->lbl2->text() == QStringLiteral("全部类别");
                ClickButton(n, QStringLiteral("btn2"));
            });
            Link(g, 1, "add");
            const int fruit = RowOf(g, TFCmmdtType::cName, QStringLiteral("水果"));
            ok = ok && fruit > 0 && RowOf(g, TFCmmdtType::cName, QStringLiteral("蔬菜")) > 0;
            OnNextModal([&](QWidget* n) {
                static_cast<TFCmmdtTypeNew*>(n)->AEDT_tp->setText(QStringLiteral("苹果"));
                ClickButton(n, QStringLiteral("btn1"));
                ClickButton(n, QStringLiteral("btn2"));
            });
            Link(g, fruit, "add");
            const int apple = RowOf(g, TFCmmdtType::cName, QStringLiteral("苹果"));
            // A category under 水果 has its parent's name as path and level 1, and its display text
            // is indented with a branch mark.
            ok = ok && apple > 0 && g->Cell(TFCmmdtType::cPath, apple) == QStringLiteral("水果") &&
                 g->Cell(TFCmmdtType::cLvl, apple) == QStringLiteral("1") &&
                 g->Cell(TFCmmdtType::cText, apple) == QStringLiteral("  ├苹果");
            Link(g, 1, "del");                                                    // the root
            // The three deletions cover the three cases: the root is refused, 水果 is refused
            // because 苹果 lies under it, and 蔬菜 has no child and goes.
            Link(g, RowOf(g, TFCmmdtType::cName, QStringLiteral("水果")), "del"); // has a child
            Link(g, RowOf(g, TFCmmdtType::cName, QStringLiteral("蔬菜")), "del");
            ok = ok && RowOf(g, TFCmmdtType::cName, QStringLiteral("蔬菜")) < 0 &&
                 RowOf(g, TFCmmdtType::cName, QStringLiteral("水果")) > 0;
            ClickButton(d, QStringLiteral("btn2"));
        });
        QVERIFY(ShowCmmdtTypeDlg(&owner));
        QVERIFY(seen->seen);
        QVERIFY(ok);
        QVERIFY(shop.messages.contains(QStringLiteral("主类别不能删除滴！")));
        QVERIFY(shop.messages.join("").contains("子类别"));
        // This category also has to survive for minimumStockDialog, which queries its parent.
        QVERIFY(CacheHas("cmmdttype", "cmmdtTypeNm", QStringLiteral("苹果")));
        QVERIFY(!CacheHas("cmmdttype", "cmmdtTypeNm", QStringLiteral("蔬菜")));
    }

    void unitDialogs() {
        bool ok = true;
        auto seen = OnNextModal([&](QWidget* d) {
            auto* u = static_cast<TFUnitsEdit*>(d);
            u->AEDT_1_1->setText(QStringLiteral("瓶"));
            u->AddRow();
            u->AddRow();
            // The trailing slash is dropped on saving: 箱/ with factor 6 under base unit 瓶 is
            // stored as 瓶(6:箱).
            u->names[0]->setText(QStringLiteral("箱/"));
            u->factors[0]->setText(QStringLiteral("6"));
            u->names[1]->setText(QStringLiteral("件"));
            u->factors[1]->setText(QStringLiteral("1")); // a factor must be above 1
            ClickButton(d, QStringLiteral("btn1"));
            // One invalid row refuses the whole set, so isEdit stays false even though the first
            // row is valid.
            ok = ok && !u->isEdit;
            // Row indices start at 0, so this removes 件 with its factor of 1 and leaves 箱.
            u->DeleteRow(1);
            ok = ok && u->VisibleRows() == 1;
            ClickButton(d, QStringLiteral("btn1"));
            ok = ok && u->isEdit && u->AEDT_1_1->text().isEmpty() && u->VisibleRows() == 1;
            // The rows stay for the next set; empty ones are refused with both messages.
            u->AEDT_1_1->setText(QStringLiteral("个"));
            // Cleared so that entry 0 is the message from the next click. Both faults of the row
            // arrive in one message, separated by a line break.
            shop.messages.clear();
            ClickButton(d, QStringLiteral("btn1"));
            ok = ok && shop.messages.value(0) ==
                           QStringLiteral(
                               "辅助单位1忘输入单位名称啦！\n辅助单位1忘输入换算关系啦！不能为0");
            ClickButton(d, QStringLiteral("btn2"));
        });
        QVERIFY(ShowUnitsEditDlg(&owner));
        QVERIFY(seen->seen);
        QVERIFY(ok);
        QVERIFY(CacheHas("cmmdtunit", "cu_Unt", QStringLiteral("瓶(6:箱)")));

        seen = OnNextModal([&](QWidget* d) {
            auto* g = static_cast<TFUnitEdit*>(d)->ASG_1;
            const int r = RowOf(g, TFUnitEdit::cText, QStringLiteral("瓶(6:箱)"));
            // The short form spells out the factor: 瓶(6:箱) reads as 瓶;6瓶/箱, six 瓶 to one 箱. The
            // deletion question quotes this form, while the cache holds the other.
            ok = ok && r > 0 && g->Cell(TFUnitEdit::cShort, r) == QStringLiteral("瓶;6瓶/箱");
            Link(g, r, "del");
            ok = ok && RowOf(g, TFUnitEdit::cText, QStringLiteral("瓶(6:箱)")) < 0;
            ClickButton(d, QStringLiteral("btn2"));
        });
        QVERIFY(ShowUnitEditDlg(&owner));
        QVERIFY(ok);
        QVERIFY(asked.contains(QStringLiteral("确定要删除“瓶;6瓶/箱”吗")));
        QVERIFY(!CacheHas("cmmdtunit", "cu_Unt", QStringLiteral("瓶(6:箱)")));

        // Ticked sets go at once, and the cache follows before the dialog closes.
        std::string r;
        // These two sets are added by calling the service directly, without going through the
        // editor.
        QVERIFY(Call("Cmmdt_model/addunit", "克", &r));
        QVERIFY(Call("Cmmdt_model/addunit", "吨", &r));
        // Remembered so that the click with nothing ticked can be shown to ask no question.
        const int questions = asked.size();
        seen = OnNextModal([&](QWidget* d) {
            auto* del = static_cast<TFCmmdeDel*>(d);
            ClickButton(d, QStringLiteral("btn_Del")); // nothing ticked: the tip, no question
            ok = ok && d->isVisible() && asked.size() == questions;
            // Everything except 吨 is ticked, so the test shows both that ticked sets go and that
            // an unticked one stays.
            for (int i = 0; i < del->ACEDT_PrNm->count(); ++i)
                if (del->ACEDT_PrNm->item(i)->text() != QStringLiteral("吨"))
                    del->ACEDT_PrNm->item(i)->setCheckState(Qt::Checked);
            // Return in the list starts the deletion in place of the button. No closing click
            // follows, so the dialog has to close itself once the deletion is done.
            QTest::keyClick(del->ACEDT_PrNm, Qt::Key_Return);
        });
        QVERIFY(ShowCmmdeDelDlg(&owner));
        QVERIFY(ok);
        QVERIFY(asked.last().startsWith(QStringLiteral("确定要删除‘")));
        QVERIFY(!CacheHas("cmmdtunit", "cu_Unt", QStringLiteral("克")));
        QVERIFY(CacheHas("cmmdtunit", "cu_Unt", QStringLiteral("吨")));
    }

    void propertyDialog() {
        bool ok = true;
        auto seen = OnNextModal([&](QWidget* d) {
            auto* p = static_cast<TFPrEdit*>(d);
            OnNextModal([&](QWidget* a) {
                auto* add = static_cast<TFPrEditAdd*>(a);
                add->AEDT_1->setText(QStringLiteral("尺码"));
                add->AEDT_2->setText(QStringLiteral("L"));
                ClickButton(a, QStringLiteral("btn1"));
                // The property name is locked after the first value is saved, so XL is added to 尺码
                // as well.
                ok = ok && !add->AEDT_1->isEnabled();
                add->AEDT_2->setText(QStringLiteral("XL"));
                ClickButton(a, QStringLiteral("btn1"));
                ClickButton(a, QStringLiteral("btn2"));
            });
            // Adding a type concerns no existing row, hence -1.
            p->TypeAnchor(-1, QStringLiteral("add"));
            const int r = RowOf(p->ASG_Type, 2, QStringLiteral("尺码"));
            ok = ok && r > 0 && p->ASG_Type->Cell(3, r) == QStringLiteral("L,XL");
            p->ASG_Type->SetCurrentRow(r);
            // Fills the value grid for the chosen type, so it must come before the search for L in
            // ASG_Tp.
            p->ShowValues(r);
            Link(p->ASG_Tp, RowOf(p->ASG_Tp, 1, QStringLiteral("L")), "del");
            ok = ok && RowOf(p->ASG_Tp, 1, QStringLiteral("L")) < 0 &&
                 RowOf(p->ASG_Tp, 1, QStringLiteral("XL")) > 0;
            ClickButton(d, QStringLiteral("btn2"));
        });
        QVERIFY(ShowPrEditDlg(&owner));
        QVERIFY(seen->seen);
        QVERIFY(ok);
        QVERIFY(CacheHas("cmmdprnm", "cp_vle", QStringLiteral("XL")));
    }

    void valueListDialog() {
        auto seen = OnNextModal([&](QWidget* d) {
            auto* b = static_cast<TFBasicin*>(d);
            // Three entries shrink to two: 甲/ loses its slash and becomes 甲, the second 甲 is then
            // a duplicate, and the result is stored as 甲,乙.
            b->ASG_1->SetCell(2, 1, QStringLiteral("甲/"));
            b->AddRow();
            b->ASG_1->SetCell(2, b->ASG_1->LastDataRow(), QStringLiteral("甲"));
            b->AddRow();
            b->ASG_1->SetCell(2, b->ASG_1->LastDataRow(), QStringLiteral("乙"));
            // There is no closing click here, because a successful save ends the dialog.
            ClickButton(d, QStringLiteral("btn1"));
        });
        QVERIFY(ShowBasicinDlg(&owner, QStringLiteral("发货方式")));
        QVERIFY(seen->seen);
        TSQLiteDB cache;
        const auto r = cache.getRow("basicin", SqlFilter("b_Key = ?", Json::array({"发货方式"})));
        QVERIFY(r);
        QCOMPARE(Text(*r, "b_Value"), std::string("甲,乙"));
    }

    void minimumStockDialog() {
        const QString dir = shop.svc->dataDir();
        // Commodity 811 lies in 水果 and 812 in its subcategory 苹果, so a query for 水果 has to return
        // both.
        QVERIFY(PutCommodity(dir, account, 811, {{"c_Type", "水果"}, {"c_UnitsBase", "个"}}));
        QVERIFY(PutCommodity(dir, account, 812, {{"c_Type", "苹果"}, {"c_Tag", "热销"}}));
        // Brings the new commodities into the local cache before the dialog opens.
        QVERIFY(SyncTables("1002,1003,1005"));
        bool ok = true;
        auto seen = OnNextModal([&](QWidget* d) {
            auto* m = static_cast<TFMinQty*>(d);
            m->ACBB_Depot->setCurrentIndex(m->ACBB_Depot->findText(QStringLiteral("主仓")));
            m->ACBB_Type->setCurrentIndex(m->ACBB_Type->findData(QVariant(), Qt::UserRole));
            for (int i = 0; i < m->ACBB_Type->count(); ++i)
                if (m->ACBB_Type->itemText(i) == QStringLiteral("水果"))
                    m->ACBB_Type->setCurrentIndex(i);
            ClickButton(d, QStringLiteral("btn_Qry"));
            const int a = RowOf(m->ASG_1, TFMinQty::cId, QStringLiteral("811"));
            const int b = RowOf(m->ASG_1, TFMinQty::cId, QStringLiteral("812"));
            ok = ok && a > 0 && b > 0 && m->APNL_Edt->isVisible();
            // The batch step adds 2 to each row: 3.25 becomes 5.25, and the empty cell of 812
            // counts as 0 and becomes 2.
            m->ASG_1->SetCell(TFMinQty::cMin, a, QStringLiteral("3.25"));
            m->AEDT_Num->setValue(2);
            m->BatchChange(true);
            ok = ok && m->ASG_1->Cell(TFMinQty::cMin, a) == QStringLiteral("5.25") &&
                 m->ASG_1->Cell(TFMinQty::cMin, b) == QStringLiteral("2");
            // Taking 2 away twice would bring 812 from 2 to -2. The cell ends up empty instead of
            // negative.
            m->BatchChange(false);
            m->BatchChange(false);
            ok = ok && m->ASG_1->Cell(TFMinQty::cMin, b).isEmpty();
            // The batch steps have moved this cell, so the value to be saved is entered again.
            m->ASG_1->SetCell(TFMinQty::cMin, a, QStringLiteral("3.25"));
            ClickButton(d, QStringLiteral("btn_Save"));
            ok = ok && m->qSaved &&
                 m->ASG_1->Cell(TFMinQty::cMin, RowOf(m->ASG_1, TFMinQty::cId, "811")) ==
                     QStringLiteral("3.25");
            // A later edit is asked about on close, like the first ones.
            m->ASG_1->SetCell(TFMinQty::cMin, a, QStringLiteral("9"));
            // The flag is set by hand, so the test does not rely on SetCell to mark the change.
            m->qDirty = true;
            // Declining the question must keep the dialog open. Accepting it afterwards closes the
            // dialog and drops the 9.
            answer = false;
            ClickButton(d, QStringLiteral("btn2"));
            ok = ok && d->isVisible();
            answer = true;
            ClickButton(d, QStringLiteral("btn2"));
        });
        QVERIFY(ShowMinQtyDlg(&owner));
        QVERIFY(seen->seen);
        QVERIFY(ok);
        QVERIFY(asked.contains(QStringLiteral("确定要放弃本次修改，关闭窗体吗？")));
        // Reads the service's own store, not the cache. Quantities are kept there as whole numbers
        // scaled by 10000, so 3.25 is 32500, and the abandoned 9 would have shown as 90000.
        const Json row = StoreRow(dir, "SELECT min_qty FROM min_stock WHERE commodity_id = ?",
                                  Json::array({811}));
        QCOMPARE(Text(row, "min_qty"), std::string("32500"));
    }

    void refusedRightsSay() {
        QVERIFY(shop.login(kStaff, kStaffPass));
        // Cleared after the login so that the count below covers just the two refusals, one
        // message each.
        shop.messages.clear();
        // No handler is registered, since a refused dialog must return false without opening.
        QVERIFY(!ShowDepotDlg(&owner));
        QVERIFY(!ShowMinQtyDlg(&owner));
        QCOMPARE(shop.messages.size(), 2);
        QVERIFY(shop.messages[0].contains(QStringLiteral("权限")));
        // Goes back to the main account, because the login is shared by the whole test class.
        QVERIFY(shop.login(kMain, kMainPass));
    }
};

// Supplies main with the application object that the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(TstMasterDataDialogs)
#include "tst_masterdata_dialogs.moc"
