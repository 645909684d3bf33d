// The users screen, the user editor and the permission-group dialogs against a running service.
#include "core/login/TUserConfig.h"
#include "dialogs/DialogsFixture.h"
#include "masterdata/UJrsdGroup.h"
#include "masterdata/UJrsdGroupE.h"
#include "masterdata/UUser.h"
#include "masterdata/UUserM.h"
#include "platform/QuilloGrid.h"
#include "workspace/UBaseGrid.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using dialogs_test::Shop;

// Drives the real screens and dialogs against one running service that the test functions share.
// They run in declaration order and leave their data behind: the group saved in the second test is
// there when the third one picks a group. The rights grid is a QTableWidget addressed as (row,
// col), while the QuilloGrid lists are addressed as (col, row), so the same pair of numbers means
// different cells in the two.
class TestUsers : public QObject {
    Q_OBJECT
    Shop shop;

    // Finds the row whose code column holds the given text, or -1. The search starts at row 1
    // because row 0 holds the column head boxes.
    static int RowOf(const QTableWidget* g, const QString& code) {
        for (int r = 1; r < g->rowCount(); ++r)
            if (g->item(r, masterdata::TFJrsdGroupE::kCodeCol)->text() == code)
                return r;
        return -1;
    }
    static void Click(QTableWidget* g, int row, int col, Qt::CheckState state) {
        g->item(row, col)->setCheckState(state); // what a click on the box does
    }

private slots:
    // Runs once before the other slots; if a check fails here, QtTest skips the test functions, so
    // none of them meets a missing service or login.
    void initTestCase() {
        QVERIFY(shop.start({}));
        QVERIFY(shop.login(dialogs_test::kMain, dialogs_test::kMainPass));
        // Questions put through this handler are answered yes at once, so nothing waits for a
        // person.
        core::SetAskMessageHandler([](QWidget*, const QString&) { return true; });
    }

    void rightsGridAggregates_data() {
        QTest::addColumn<bool>("auditing");
        QTest::newRow("audit workflow off") << false;
        QTest::newRow("audit workflow on") << true;
    }
    void rightsGridAggregates() {
        QFETCH(bool, auditing);
        // Has to be set before the dialog is built, because the column and boxes of J5 are checked
        // against it straight after construction.
        core::UserConfig.isAuditing = auditing;
        masterdata::TFJrsdGroupE dlg;
        dlg.resize(1000, 700);
        QTableWidget* g = dlg.ASG_1;
        QVERIFY(g->rowCount() > 30);
        // Consecutive functions of one module share one merged cell.
        QVERIFY(g->rowSpan(1, 1) > 1);
        QCOMPARE(g->isColumnHidden(7), !auditing); // J5
        const int order = RowOf(g, "10001");
        const int report = RowOf(g, "10052");
        QVERIFY(order > 0 && report > 0);
        QCOMPARE(bool(g->item(order, 7)->flags() & Qt::ItemIsUserCheckable), auditing);
        // A report offers no "new": no box there.
        QVERIFY(!(g->item(report, 4)->flags() & Qt::ItemIsUserCheckable));

        // Everything, then one right less.
        Click(g, 0, 2, Qt::Checked);
        QCOMPARE(g->item(order, 3)->checkState(), Qt::Checked);
        QCOMPARE(g->item(0, 3)->checkState(), Qt::Checked);
        // The head box ticks every aggregate; recomputed, a row with missing rights is grey at
        // most.
        QCOMPARE(g->item(report, 2)->checkState(), Qt::Checked);
        // Off and on again leaves the right as it was but makes the row's aggregate be worked out
        // afresh. With no box in column 4 the report cannot have every right, so column 2 turns
        // from ticked to grey.
        Click(g, report, 3, Qt::Unchecked);
        Click(g, report, 3, Qt::Checked);
        QCOMPARE(g->item(report, 2)->checkState(), Qt::PartiallyChecked);
        Click(g, order, 4, Qt::Unchecked);
        // One missing right greys both aggregates it counts towards: the row's box in column 2 and
        // the column's box in row 0.
        QCOMPARE(g->item(order, 2)->checkState(), Qt::PartiallyChecked);
        QCOMPARE(g->item(0, 4)->checkState(), Qt::PartiallyChecked);
        // A row box: a click that leaves it grey (from unticked) counts as ticked.
        Click(g, order, 2, Qt::Unchecked);
        QCOMPARE(g->item(order, 3)->checkState(), Qt::Unchecked);
        Click(g, order, 2, Qt::PartiallyChecked);
        QCOMPARE(g->item(order, 4)->checkState(), Qt::Checked);
        // With the audit workflow off, J5 has no box in this row, so even with all offered rights
        // ticked the aggregate stays grey; with it on, nothing is missing and it is fully ticked.
        QCOMPARE(g->item(order, 2)->checkState(), auditing ? Qt::Checked : Qt::PartiallyChecked);
        // A column head box: that right of every function.
        Click(g, 0, 3, Qt::Unchecked);
        QCOMPARE(g->item(order, 3)->checkState(), Qt::Unchecked);
        // Only column 3 was cleared, the row's other rights are still ticked, hence grey and not
        // empty.
        QCOMPARE(g->item(order, 2)->checkState(), Qt::PartiallyChecked);

        const core::Json record = core::Json::parse(dlg.GetGroupData().toStdString());
        const core::Json& list = record["UG_List"];
        // The record holds one entry for each function row, ticked or not; the head row is left
        // out, which is the minus one.
        QCOMPARE(int(list.size()), g->rowCount() - 1);
        for (const core::Json& e : list)
            if (e["ReCode"] == 10001) {
                // Column 3 is J1, column 4 is J2 and column 7 is J5. J1 was cleared by the column
                // head, J2 came back with the row box, and J5 is stored as true only where its box
                // was offered.
                QCOMPARE(e["J1"], core::Json(false));
                QCOMPARE(e["J2"], core::Json(true));
                QCOMPARE(e["J5"], core::Json(auditing));
            }
        // Runs only when the variable names a folder, and only for the data row without auditing,
        // so one run writes the picture once.
        if (!auditing && qEnvironmentVariableIsSet("QUILLO_SCREENSHOT_DIR")) {
            dlg.AEDT_Name->setText(QStringLiteral("采购组"));
            dlg.AEDT_Node->setText(QStringLiteral("进货和进货报表"));
            // Clears the rights left over from the checks above, so the picture shows just the few
            // ticked next.
            Click(g, 0, 2, Qt::Unchecked);
            for (int c = 3; c <= 9; ++c)
                if (g->item(order, c)->flags() & Qt::ItemIsUserCheckable)
                    Click(g, order, c, c == 4 ? Qt::Unchecked : Qt::Checked);
            Click(g, RowOf(g, "10053"), 3, Qt::Checked);
            dlg.show();
            QVERIFY(QTest::qWaitForWindowExposed(&dlg));
            QTest::qWait(100);
            dlg.grab().save(QDir(qEnvironmentVariable("QUILLO_SCREENSHOT_DIR"))
                                .filePath(QStringLiteral("rights-grid.png")));
        }
    }

    void groupSavedAndEditedAgain() {
        // The data-driven test before this one ends with auditing on, and the flag is global, so
        // it is put back before any dialog is built.
        core::UserConfig.isAuditing = false;
        {
            // The inner block destroys the first editor before the list is read; what the second
            // editor shows can only come from the saved record.
            masterdata::TFJrsdGroupE dlg;
            dlg.AEDT_Name->setText(QStringLiteral("仓管组"));
            Click(dlg.ASG_1, RowOf(dlg.ASG_1, "10007"), 2, Qt::Checked);
            QVERIFY(dlg.SaveGroup());
        }
        masterdata::TFJrsdGroup list;
        list.ReadGroupList();
        // Column 2, row 1: the saved group is the first data row, and the row after it carries the
        // entry for adding a group.
        QCOMPARE(list.ASG_1->Cell(2, 1), QStringLiteral("仓管组"));
        QVERIFY(list.ASG_1->Cell(1, 2).contains("新增权限组"));
        // The list's edit request puts the stored rights back into the grid.
        const core::Json req = {{"ID", list.ASG_1->Cell(5, 1).toStdString()},
                                {"data", list.ASG_1->Cell(4, 1).toStdString()},
                                {"name", "仓管组"},
                                {"node", ""}};
        // A fresh editor gets its ticks from the request's "data", which is the rights text the
        // list keeps in column 4; the ID from column 5 ends up in qGroupID.
        masterdata::TFJrsdGroupE again;
        again.SetGridData(QString::fromStdString(req.dump()));
        const int row = RowOf(again.ASG_1, "10007");
        QCOMPARE(again.ASG_1->item(row, 2)->checkState(), Qt::PartiallyChecked); // no J5 box
        QCOMPARE(again.ASG_1->item(row, 3)->checkState(), Qt::Checked);
        QCOMPARE(again.qGroupID, list.ASG_1->Cell(5, 1));
    }

    void userMadeInTheEditorShowsInTheList() {
        masterdata::TFUserM dlg;
        QVERIFY(dlg.ALB_Grop->count() >= 1);
        dlg.AEDT_Name->setText(QStringLiteral("仓管员"));
        dlg.AEDT_CName->setText(QStringLiteral("李四"));
        // Nothing here writes to AEDT_Py; it is filled as a result of setting the names.
        QCOMPARE(dlg.AEDT_Py->text().isEmpty(), false);
        dlg.ALB_Grop->setCurrentRow(0);
        // Nothing ticked binds no warehouse; the box binds all.
        QCOMPARE(dlg.GetDepotIDs(), QString());
        dlg.AGB_Depot->setChecked(true);
        QCOMPARE(dlg.GetDepotIDs(), QStringLiteral("all"));
        dlg.ACHK_EditDj->setChecked(true);
        QVERIFY(dlg.SaveUser());
        // After saving, qNewPass holds the password the service now accepts for this user, eight
        // characters long.
        QCOMPARE(dlg.qNewPass.size(), 8);
        QVERIFY(shop.serviceAccepts(QStringLiteral("仓管员"), dlg.qNewPass));

        masterdata::TFFUser screen;
        screen.ACreate(QString());
        platform::QuilloGrid* g = screen.ASG_Tp;
        int mainRow = -1, staffRow = -1;
        // First to last data row leaves out the heading and any footer.
        for (int r = g->FirstDataRow(); r <= g->LastDataRow(); ++r) {
            if (screen.GetCells("US_Name", r) == dialogs_test::kMain)
                mainRow = r;
            if (screen.GetCells("US_Name", r) == QStringLiteral("仓管员"))
                staffRow = r;
        }
        QVERIFY(mainRow >= 0 && staffRow >= 0);
        QCOMPARE(screen.GetCells("US_UserMID", mainRow), QStringLiteral("主账户"));
        // The main account's row offers no reset link, the staff row does.
        QVERIFY(!g->Cell(1, mainRow).contains("href=\"cz\""));
        QVERIFY(g->Cell(1, staffRow).contains("href=\"cz\""));
        QCOMPARE(screen.GetCells("CU_Name", staffRow), QStringLiteral("李四"));
        // The hint names no password.
        QVERIFY(!workspace::TFFBaseGrid::AnchorHintText("cz").contains("123456"));

        // The reset shows the drawn password once; the old one stops working.
        shop.messages.clear();
        screen.ASG_TpAnchorClick(staffRow, 1, QStringLiteral("cz"));
        QCOMPARE(shop.messages.size(), 1);
        // Takes the text after the first full-width colon and keeps eight characters, the length
        // of a drawn password; "…：abcdefgh…" gives "abcdefgh".
        const QString fresh = shop.messages[0].section(QStringLiteral("："), 1).left(8);
        QVERIFY(!shop.serviceAccepts(QStringLiteral("仓管员"), dlg.qNewPass));
        QVERIFY(shop.serviceAccepts(QStringLiteral("仓管员"), fresh));

        // Lock, then the row shows the locked icon.
        screen.ASG_TpAnchorClick(staffRow, 1, QStringLiteral("lk"));
        // The row is looked up by name again, so the check does not depend on where the user
        // stands in the list after the lock.
        for (int r = g->FirstDataRow(); r <= g->LastDataRow(); ++r)
            if (screen.GetCells("US_Name", r) == QStringLiteral("仓管员"))
                QVERIFY(screen.GetCells("US_State", r).contains("clockuser"));
        QVERIFY(!shop.serviceAccepts(QStringLiteral("仓管员"), fresh));

        // "刷新列表" is on screen and reads the list again.
        screen.resize(1000, 600);
        screen.show();
        // A widget counts as visible only once its window is shown, so show() must come first; the
        // size check then catches a button squeezed to nothing by the layout.
        QVERIFY(screen.AGB_btn14->isVisible());
        QVERIFY(screen.AGB_btn14->width() > 20 && screen.AGB_btn14->height() > 10);
        const int rows = g->LastDataRow() - g->FirstDataRow() + 1;
        // Takes a row out of the grid only. The user still exists in the service, so the old count
        // can return only if the button really reads the list again.
        g->RemoveRows(g->FirstDataRow(), 1);
        QTest::mouseClick(screen.AGB_btn14, Qt::LeftButton);
        QCOMPARE(g->LastDataRow() - g->FirstDataRow() + 1, rows);
    }
};

QTEST_MAIN(TestUsers)
#include "tst_users.moc"
