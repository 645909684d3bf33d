// The fund transfer screen against the service: lines and totals, incomplete lines, deleting
// lines, a line into its own account, saving, reloading, audit and un-audit, save-and-new, new
// document, and the print preview of what is stored.
#include "../masterdata/PickerFixture.h"
#include "core/dialogs/TFProgress.h"
#include "core/gateway/UDataServer.h"
#include "core/util/SessionHost.h"
#include "finance/UTransferAccounts.h"
#include "workspace/TFPreview.h"
#include "workspace/UPrintGrid.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

using finance::TFFTransferAccounts;

class TestTransferScreen : public QObject {
    Q_OBJECT
    PickerFixture pf;

    std::unique_ptr<TFFTransferAccounts> screen(const QString& param = {}) {
        auto f = std::make_unique<TFFTransferAccounts>();
        f->resize(1200, 700);
        f->ACreate(QString());
        if (f->ACB_User->currentText().isEmpty()) { // the demo user is no staff member
            core::ComboAddItem(f->ACB_User, "0", "管理员");
            f->ACB_User->setCurrentIndex(f->ACB_User->count() - 1);
        }
        if (!param.isEmpty())
            f->AReadData(param);
        return f;
    }
    static void line(TFFTransferAccounts* f, int row, const QString& from, const QString& to,
                     const QString& amount) {
        f->ASG_M->SetCellByField("转出账户", row, from);
        f->ASG_M->SetCellByField("转入账户", row, to);
        f->ASG_M->SetCellByField("金额", row, amount);
        f->qDirty = true;
        f->SumTransferJe();
    }

private slots:
    void initTestCase() { QVERIFY(pf.start()); }
    void init() { pf.reset(); }

    void saveReloadAuditAndNew() {
        auto f = screen();
        QCOMPARE(f->LastLine(), 6);
        QCOMPARE(f->CAL_4->text(), QString("资金转账单"));
        line(f.get(), 1, "1 现金", "2 银行", "100");
        line(f.get(), 2, "2 银行", "1 现金", "50");
        SetNote(f.get(), "月初调拨");
        QCOMPARE(f->AEDT_YF->text(), QString("150"));
        f->AGB_Ok->click();
        QVERIFY2(f->qCID != "0", qPrintable(pf.messages.join("|")));
        QCOMPARE(f->InputState, core::isEdit);
        QCOMPARE(f->qReCode, QString("10032"));
        QVERIFY2(f->AEDT_DH->text().startsWith("ZJ"), qPrintable(f->AEDT_DH->text()));
        QCOMPARE(f->LastLine(), 3);
        QCOMPARE(f->ASG_M->CellByField("转入账户", 2), QString("1 现金"));
        QVERIFY(!f->ASG_M->CellByField("FEID_R", 2).isEmpty());
        const QString id = f->qCID;

        // Opened again: same lines; edited and saved, the note stays and a removed line is gone.
        auto g = screen(QString("{\"ID\":\"%1\",\"type\":\"edt\"}").arg(id));
        QCOMPARE(g->qCID, id);
        QCOMPARE(g->ASG_M->CellByField("金额", 1), QString("100"));
        QCOMPARE(g->AEDT_YF->text(), QString("150"));
        g->DelTransferLine(2);
        g->SumTransferJe();
        g->AGB_Ok->click();
        QCOMPARE(g->AEDT_YF->text(), QString("100"));
        QCOMPARE(g->LastLine(), 2);
        QCOMPARE(g->MMO_1->toPlainText(), QString("月初调拨"));

        // Audited: read-only; un-audited through the service: editable again.
        g->AuditClick();
        QVERIFY2(g->InputState == core::isAuditing, qPrintable(pf.messages.join("|")));
        QVERIFY(!g->AGB_Ok->isEnabled());
        QVERIFY(!g->ASG_M->IsCellEditable(g->ASG_M->FieldCol("金额"), 1));
        g->AuditClick();
        QCOMPARE(g->InputState, core::isEdit);
        QCOMPARE(g->AGB_Auditing->text(), QString("审核"));

        // A new document after the opened one is a new document; the opened one is unchanged.
        g->NewDocClick();
        QCOMPARE(g->qCID, QString("0"));
        line(g.get(), 1, "1 现金", "2 银行", "7");
        g->AGB_Ok->click();
        QVERIFY(g->qCID != id && g->qCID != "0");
        f->ReadFinanceDoc();
        QCOMPARE(f->AEDT_YF->text(), QString("100"));

        // Save-and-new from a loaded transfer says it is a new document.
        f->AGB_OkAndNew->click();
        QCOMPARE(f->qCID, QString("0"));
        QCOMPARE(f->lbl1->text(), QString("{新增状态}"));
    }

    void incompleteLines_data() {
        QTest::addColumn<bool>("answer");
        QTest::newRow("yes saves the others") << true;
        QTest::newRow("no saves nothing") << false;
    }
    void incompleteLines() {
        QFETCH(bool, answer);
        auto f = screen();
        line(f.get(), 1, "1 现金", "2 银行", "10");
        line(f.get(), 2, "1 现金", "", "20");
        pf.askAnswer = answer;
        f->AGB_Ok->click();
        QCOMPARE(pf.asked.size(), 1);
        QVERIFY(pf.asked[0].contains("行数据不完整"));
        QVERIFY(pf.asked[0].contains(">2<"));
        QCOMPARE(f->qCID != "0", answer);
        if (answer) {
            QCOMPARE(f->AEDT_YF->text(), QString("10"));
            QCOMPARE(f->LastLine(), 2);
        }
    }

    void linesAndRefusals() {
        auto f = screen();
        f->AGB_Ok->click();
        QVERIFY(pf.messages.last().contains("一行有效数据都没有录入"));
        f->ATB_1->click();
        QCOMPARE(pf.messages.last(), QString("保存单据后才可以进行打印！"));
        // Deleting one of several lines removes it and renumbers; the only line is cleared.
        line(f.get(), 2, "1 现金", "2 银行", "5");
        f->DelTransferLine(1);
        QCOMPARE(f->LastLine(), 5);
        QCOMPARE(f->ASG_M->Cell(0, 1), QString("1"));
        QCOMPARE(f->ASG_M->CellByField("金额", 1), QString("5"));
        while (f->LastLine() > 1)
            f->DelTransferLine(f->LastLine());
        f->DelTransferLine(1);
        QCOMPARE(f->LastLine(), 1);
        QVERIFY(f->ASG_M->CellByField("金额", 1).isEmpty());
        QVERIFY(f->ASG_M->CellByField("操作", 1).contains("del"));
        // Into the account it comes from: saved as it is.
        line(f.get(), 1, "1 现金", "1 现金", "30");
        f->AGB_Ok->click();
        QVERIFY2(f->qCID != "0", qPrintable(pf.messages.join("|")));
        QCOMPARE(f->ASG_M->CellByField("转入账户", 1), QString("1 现金"));
    }

    // The preview shows the stored transfer; a look at it when screenshots are asked.
    void printPreview() {
        auto f = screen();
        line(f.get(), 1, "1 现金", "2 银行", "100");
        line(f.get(), 2, "2 银行", "1 现金", "50");
        f->AGB_Ok->click();
        QVERIFY(f->qCID != "0");
        // Unsaved edits: asked to save first; No prints nothing.
        line(f.get(), 1, "1 现金", "2 银行", "90");
        pf.askAnswer = false;
        f->PrintTransferDoc(true);
        QCOMPARE(pf.asked.size(), 1);
        QVERIFY(!workspace::CurrentPreview());
        pf.askAnswer = true;
        int records = -1;
        QTimer poll;
        poll.setInterval(50);
        connect(&poll, &QTimer::timeout, this, [&] {
            workspace::TFPreview* dlg = workspace::CurrentPreview();
            if (!dlg || !dlg->isVisible() || core::InputBlock::Active())
                return;
            poll.stop();
            records = dlg->GridppReport1().RecordCount();
            if (const QString shot = qEnvironmentVariable("QUILLO_SHOT"); !shot.isEmpty()) {
                dlg->resize(1100, 900);
                QCoreApplication::processEvents();
                dlg->FitWidthClick();
                QCoreApplication::processEvents();
                dlg->grab().save(shot);
            }
            dlg->reject();
        });
        poll.start();
        const core::Json session = core::SessionHost().UserData();
        core::Json main = session;
        main["S"]["US_IsMain"] = "1";
        core::SessionHost().SetUserData(main);
        f->PrintTransferDoc(true); // saves the edit first, then previews
        core::SessionHost().SetUserData(session);
        QVERIFY2(records >= 0, qPrintable(pf.messages.join("|")));
        QCOMPARE(f->AEDT_YF->text(), QString("140"));
        QVERIFY(!f->qDirty);
    }

private:
    static void SetNote(TFFTransferAccounts* f, const QString& text) {
        f->SetNodeTxt(f->MMO_1, text);
    }
};

QTEST_MAIN(TestTransferScreen)
#include "tst_transferscreen.moc"
