// The other receipt and payment screen against the service: kinds, lines and totals, the
// incomplete-line question, saving, reloading into the right kind, deleting a saved line,
// printing only what is stored, save-and-new and the remembered kind.
#include "../ledger/LedgerFixture.h"
#include "../masterdata/PickerFixture.h"
#include "core/cache/ParameterIni.h"
#include "core/gateway/UDataServer.h"
#include "finance/UFinanceOther.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using finance::TFFFinanceOther;

class TestFinanceOtherScreen : public QObject {
    Q_OBJECT
    PickerFixture pf;

    static void pickOrAdd(QComboBox* c, const QString& value, const QString& text) {
        if (const int at = c->findText(text); at >= 0) {
            c->setCurrentIndex(at);
            return;
        }
        core::ComboAddItem(c, value, text);
        c->setCurrentIndex(c->count() - 1);
    }
    std::unique_ptr<TFFFinanceOther> screen(bool receipt) {
        auto f = std::make_unique<TFFFinanceOther>();
        f->resize(1200, 700);
        f->ACreate(QString());
        f->ACHK_IsIO->setChecked(receipt);
        pickOrAdd(f->ACB_JSFS, "1", "现金");
        if (f->ACB_User->currentText().isEmpty()) // the demo user is no staff member
            pickOrAdd(f->ACB_User, "0", "管理员");
        return f;
    }
    static void line(TFFFinanceOther* f, int row, const QString& type, const QString& amount) {
        f->ASG_M->SetCellByField("类别", row, type);
        f->ASG_M->SetCellByField("金额", row, amount);
        f->qDirty = true;
        f->SumFinanceJe();
    }

private slots:
    void initTestCase() { QVERIFY(pf.start()); }
    void init() { pf.reset(); }

    void kindCaptions_data() {
        QTest::addColumn<bool>("receipt");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("partner");
        QTest::addColumn<QString>("total");
        QTest::newRow("receipt") << true << "其它收款单"
                                 << "客户"
                                 << "总收款金额";
        QTest::newRow("payment") << false << "其它付款单"
                                 << "供应商"
                                 << "总付款金额";
    }
    void kindCaptions() {
        QFETCH(bool, receipt);
        QFETCH(QString, title);
        QFETCH(QString, partner);
        QFETCH(QString, total);
        auto f = screen(receipt);
        QCOMPARE(f->CAL_4->text(), title);
        QCOMPARE(f->lblSupp->text(), partner);
        QCOMPARE(f->lblYF->text(), total);
        QCOMPARE(f->LastLine(), 6);
        QCOMPARE(f->lbl1->text(), QString("{新增状态}"));
    }

    // Two lines of an other receipt saved without a partner, then read back in a tab that shows
    // an other payment: the kind follows the document.
    void saveAndReload() {
        auto f = screen(true);
        line(f.get(), 1, "利息", "100");
        line(f.get(), 2, "退款", "50");
        QCOMPARE(f->AEDT_YF->text(), QString("150"));
        QCOMPARE(f->ASG_M->Cell(f->ASG_M->FieldCol("金额"), f->ASG_M->RowCount() - 1),
                 QString("150"));
        f->AGB_Ok->click();
        QVERIFY2(f->qCID != "0", qPrintable(pf.messages.join("|")));
        QCOMPARE(f->InputState, core::isEdit);
        QCOMPARE(f->qReCode, QString("10030"));
        QVERIFY2(f->AEDT_DH->text().startsWith("QS"), qPrintable(f->AEDT_DH->text()));
        QVERIFY(!f->qDirty);
        QCOMPARE(f->ASG_M->CellByField("类别", 2), QString("退款"));
        QVERIFY(!f->ASG_M->IsCellEditable(f->ASG_M->FieldCol("类别"), 1)); // saved category
        QVERIFY(f->ASG_M->IsCellEditable(f->ASG_M->FieldCol("金额"), 1));
        const QString id = f->qCID;

        auto g = screen(false);
        g->ACreate(QString("{\"ID\":\"%1\",\"type\":\"edt\"}").arg(id));
        QCOMPARE(g->qCID, id);
        QVERIFY(g->ACHK_IsIO->isChecked());
        QCOMPARE(g->CAL_4->text(), QString("其它收款单"));
        QCOMPARE(g->lblSupp->text(), QString("客户"));
        QCOMPARE(g->lblYF->text(), QString("总收款金额"));
        QCOMPARE(g->AEDT_YF->text(), QString("150"));
        QCOMPARE(g->ACB_JSFS->currentText(), QString("现金"));
        QCOMPARE(g->ASG_M->CellByField("金额", 1), QString("100"));
        QCOMPARE(g->LastLine(), 3); // a blank line after the loaded ones
        QVERIFY(pf.asked.isEmpty());

        // A saved line removed and saved again: the total is what is left.
        g->DeleteLine(2);
        QCOMPARE(g->ASG_M->CellByField("del", 2), QString("DEL"));
        QCOMPARE(g->AEDT_YF->text(), QString("100"));
        QVERIFY(g->ASG_M->CellByField("操作", 2).contains("\"hf\""));
        // Restoring asks: No leaves the line marked, Yes counts it again.
        pf.askAnswer = false;
        g->RestoreLine(2);
        QCOMPARE(g->ASG_M->CellByField("del", 2), QString("DEL"));
        pf.askAnswer = true;
        g->RestoreLine(2);
        QVERIFY(g->ASG_M->CellByField("del", 2).isEmpty());
        QVERIFY(!g->ASG_M->CellByField("操作", 2).contains("\"hf\""));
        QCOMPARE(g->AEDT_YF->text(), QString("150"));
        g->DeleteLine(2);
        // Printing with unsaved edits asks to save first; No prints nothing and keeps them.
        pf.askAnswer = false;
        pf.asked.clear();
        g->PrintFinanceDoc(true);
        QCOMPARE(pf.asked.size(), 1);
        QVERIFY(g->qDirty);
        pf.askAnswer = true;
        g->AGB_Ok->click();
        QCOMPARE(g->ASG_M->CellByField("类别", 1), QString("利息"));
        QVERIFY(g->ASG_M->CellByField("类别", 2).isEmpty());
        QCOMPARE(g->AEDT_YF->text(), QString("100"));

        // Save-and-new from the loaded document enters a new one.
        g->AGB_OkAndNew->click();
        QCOMPARE(g->qCID, QString("0"));
        QCOMPARE(g->InputState, core::isInsert);
        QCOMPARE(g->lbl1->text(), QString("{新增状态}"));
        QCOMPARE(g->LastLine(), 6);
    }

    void incompleteLines_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<bool>("asks");
        QTest::newRow("amount without category") << ""
                                                 << "20" << true;
        QTest::newRow("category without amount") << "房租"
                                                 << "" << true;
        QTest::newRow("neither") << ""
                                 << "" << false;
    }
    void incompleteLines() {
        QFETCH(QString, type);
        QFETCH(QString, amount);
        QFETCH(bool, asks);
        auto f = screen(false);
        line(f.get(), 1, "水电", "45.5");
        line(f.get(), 2, type, amount);
        pf.askAnswer = false;
        f->AGB_Ok->click();
        QCOMPARE(pf.asked.size(), asks ? 1 : 0);
        if (asks) {
            QVERIFY(pf.asked[0].contains("行数据不完整"));
            QCOMPARE(f->qCID, QString("0"));
        } else {
            QVERIFY2(f->qCID != "0", qPrintable(pf.messages.join("|")));
        }
    }

    void refusedBeforeSending() {
        auto f = screen(false);
        f->AGB_Ok->click();
        QCOMPARE(f->qCID, QString("0"));
        QVERIFY(pf.messages.last().contains("一行有效数据都没有录入"));
        f->ATB_1->click();
        QCOMPARE(pf.messages.last(), QString("保存单据后才可以进行打印！"));
        // Switching kind with data asks; No keeps the kind and the lines.
        line(f.get(), 1, "房租", "300");
        pf.askAnswer = false;
        f->ACHK_IsIO->setChecked(true);
        QVERIFY(!f->ACHK_IsIO->isChecked());
        QCOMPARE(f->ASG_M->CellByField("类别", 1), QString("房租"));
    }

    // The kind selected when the tab closes is the kind of the next opening.
    void kindRemembered() {
        auto f = screen(true);
        QVERIFY(f->AClose());
        auto g = std::make_unique<TFFFinanceOther>();
        g->ACreate(QString());
        QVERIFY(g->ACHK_IsIO->isChecked());
        g->ACHK_IsIO->setChecked(false);
        QVERIFY(g->AClose());
        auto h = std::make_unique<TFFFinanceOther>();
        h->ACreate(QString());
        QVERIFY(!h->ACHK_IsIO->isChecked());
    }

    // A look at the screen with two lines, for the eye.
    void shot() {
        if (!qEnvironmentVariableIsSet("QUILLO_SHOT"))
            QSKIP("no screenshot asked");
        auto f = screen(true);
        line(f.get(), 1, "利息", "100");
        line(f.get(), 2, "退款", "50");
        f->show();
        QTest::qWait(200);
        f->grab().save(qEnvironmentVariable("QUILLO_SHOT"));
    }
};

QTEST_MAIN(TestFinanceOtherScreen)
#include "tst_financeotherscreen.moc"
