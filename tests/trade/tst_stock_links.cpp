// The buttons and links of the stock-in and stock-out screens that lead elsewhere: history
// lists, the commodity editor, the new-partner dialog, the account and fee-description lists,
// the order link and the template downloads, against the demo shop's service.
#include "StockScreenFixture.h"

#include "common/DialogDriver.h"
#include "common/TestDoubles.h"
#include "core/cache/UCacheSync.h"
#include "core/util/ProgramFolder.h"
#include "core/util/SessionHost.h"
#include "core/util/TMenuType.h"
#include "core/util/UJsonFun.h"
#include "masterdata/TFBasicin.h"
#include "masterdata/TFCustEdit.h"
#include "platform/QuilloGrid.h"
#include "trade/TFFOdres.h"

#include <QFile>
#include <QRegularExpression>

using trade::TFFStockEntry;
using trade::TFFStrgUp;
using trade::TFFStrgWn;

namespace {

// Records the screens asked for instead of opening them.

// The targets of a rich-text label's links, in order.
QStringList LinkTargets(const QLabel* label) {
    QStringList out;
    // The pattern is built once and kept. It stops at the closing quote, so two links in one label
    // give two targets, and a text without links gives an empty list.
    static const QRegularExpression re(QStringLiteral("href=\"([^\"]*)\""));
    for (auto it = re.globalMatch(label->text()); it.hasNext();)
        out << it.next().captured(1);
    return out;
}

// A file in the service's own data directory goes before the one in the source tree. The second
// path is returned without a look at the disk, so the caller learns that it is missing when it
// opens the file.
QString ServiceFile(const QString& dataDir, const QString& name) {
    const QString own = dataDir + QStringLiteral("/files/") + name;
    return QFile::exists(own) ? own : QStringLiteral(QUILLO_SERVICE_DATA_SRC "/") + name;
}

} // namespace

// Most slots run for both screens, with a bool named sales choosing the side. Screens asked for
// are recorded in host_.opened and not opened, so a slot that wants to see the far end opens it
// itself with the recorded parameter.
class TestStockLinks : public QObject {
    Q_OBJECT
    StockDay day_;
    RecordingHost host_;

    // Returns the common base class so that one test body can drive either screen: true gives the
    // stock-out, false the stock-in.
    TFFStockEntry* open(bool sales, const QString& param = QString()) {
        if (sales)
            return day_.open<TFFStrgWn>(param);
        return day_.open<TFFStrgUp>(param);
    }

private slots:
    void initTestCase() {
        QCoreApplication::setApplicationName(QStringLiteral("tst_stock_links"));
        core::RegisterSessionHost(&host_);
        QVERIFY2(day_.start(), qPrintable(day_.fx.service.error()));
        // The shop's owner: the partner and value-list editors are his to open.
        host_.data["S"]["US_IsMain"] = "1";
        QVERIFY(core::SyncTables("1001,1002,1005,1013,1021"));
    }
    void cleanupTestCase() {
        day_.stop();
        core::SetOperationLogViewer({});
        // The host is a member of this object, so core must not keep its address afterwards. It is
        // taken back last, which leaves a host registered while day_.stop() runs.
        core::RegisterSessionHost(nullptr);
    }
    void init() {
        day_.reset();
        host_.opened.clear();
    }

    // The history button has the same name on both screens but leads to each one's own list, while
    // the commodity button leads to the same editor from both.
    void toolbarOpensScreens_data() {
        QTest::addColumn<bool>("sales");
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("menuType");
        QTest::newRow("stock-in history") << false << "ATB_Ls" << int(core::mtStrgUpList);
        QTest::newRow("stock-out history") << true << "ATB_Ls" << int(core::mtStrgWnList);
        QTest::newRow("stock-in new commodity") << false << "ATB_2" << int(core::mtCmmdtEdit);
        QTest::newRow("stock-out new commodity") << true << "ATB_2" << int(core::mtCmmdtEdit);
    }
    void toolbarOpensScreens() {
        QFETCH(bool, sales);
        QFETCH(QString, button);
        QFETCH(int, menuType);
        TFFStockEntry* s = open(sales);
        // One entry goes into the commodity list beforehand; an empty list after the click then
        // means that it was dropped.
        s->cmmdtJonsData = Json{{"Data", Json::array({{{"c_ID", 1}}})}};
        auto* b = s->findChild<QToolButton*>(button);
        QVERIFY(b);
        // click() also works on a hidden button, so visibility needs a check of its own.
        QVERIFY(b->isVisible());
        b->click();
        QCOMPARE(host_.opened.size(), 1);
        QCOMPARE(host_.opened[0].first, menuType);
        // The target screen is asked for without a parameter, so it starts with no particular
        // document or commodity.
        QCOMPARE(host_.opened[0].second, QString());
        // A new commodity must be found by the type-ahead: its list is read again.
        if (button == QLatin1String("ATB_2"))
            QVERIFY(s->cmmdtJonsData.empty());
    }

    // The new partner must carry the flag of the screen it was entered from: supplier on a
    // stock-in, customer on a stock-out.
    void newPartnerIsOfTheScreensSide_data() {
        QTest::addColumn<bool>("sales");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("flag");
        QTest::newRow("stock-in: a supplier") << false << "新开供货行"
                                              << "CU_IsSupp";
        QTest::newRow("stock-out: a customer") << true << "新开便利店"
                                               << "CU_IsCust";
    }
    void newPartnerIsOfTheScreensSide() {
        QFETCH(bool, sales);
        QFETCH(QString, name);
        QFETCH(QString, flag);
        TFFStockEntry* s = open(sales);
        // A stock-out searches the customer list and a stock-in the supplier list. The reference
        // lets the checks below work on the list of the side under test.
        Json& tip = sales ? s->custJonsData : s->suppJonsData;
        tip = Json{{"Data", Json::array({{{"CU_ID", 1}}})}};
        // A failed QTRY_VERIFY leaves the lambda but not the test function, so this flag tells
        // afterwards whether the dialog was really filled in.
        bool typed = false;
        auto seen = testing::OnNextModal([&](QWidget* d) {
            auto* e = static_cast<masterdata::TFCustEdit*>(d);
            // The partner number is filled in by the dialog after it opens; saving waits for it.
            QTRY_VERIFY(!e->AEDT_BH->text().isEmpty());
            e->AEDT_MC->setText(name);
            typed = true;
            QTest::mouseClick(e->btn1, Qt::LeftButton);
            // Still visible means that the save was refused. The dialog is closed so that the
            // click below can return and the checks can report it.
            if (e->isVisible())
                e->close();
        });
        s->AMB_3->click();
        QVERIFY(seen->seen);
        QCOMPARE(seen->className, QStringLiteral("masterdata::TFCustEdit"));
        QVERIFY(typed);
        // The type-ahead list was emptied, so the next search reads it again and can find the new
        // partner. The collected messages explain a failure.
        QVERIFY2(tip.empty(), qPrintable(day_.messages.join('|')));
        // Looks in the service's store for account 1 by the name typed; one row shows that the
        // partner was saved, and saved once.
        const Json rows = store::CacheRowsWhere(day_.fx.store(), 1, 1021, "CU_Name = ?",
                                                {name.toStdString()}, "");
        QCOMPARE(int(rows.size()), 1);
        QCOMPARE(QString::fromStdString(wire::ValueText(rows[0][flag.toStdString()])),
                 QStringLiteral("1"));
    }

    // The accounts are added as a number and a name in one text, the fee descriptions as plain
    // text. The list column is the title the value editor has to show.
    void valueListsReloadTheirBoxes_data() {
        QTest::addColumn<bool>("sales");
        QTest::addColumn<bool>("accounts"); // else fee descriptions
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("added");
        QTest::newRow("stock-in accounts") << false << true << "结算账户"
                                           << "91 备用金账户";
        QTest::newRow("stock-out accounts") << true << true << "结算账户"
                                            << "92 零钱账户";
        QTest::newRow("stock-in fees") << false << false << "进货入库费用说明"
                                       << "卸货费";
        QTest::newRow("stock-out fees") << true << false << "销售出库费用说明"
                                        << "送货费";
    }
    void valueListsReloadTheirBoxes() {
        QFETCH(bool, sales);
        QFETCH(bool, accounts);
        QFETCH(QString, list);
        QFETCH(QString, added);
        TFFStockEntry* s = open(sales);
        // Both kinds follow the same path from here on: remember what the box shows, add a value
        // in the editor, then look for the value in the reloaded box.
        QComboBox* box = accounts ? s->ACB_JSFS : s->ACB_Frend;
        // What the clerk had chosen or typed stays.
        QString kept;
        if (accounts) {
            QVERIFY(s->ACB_JSFS->count() > 0);
            // Every account shows its name.
            for (int i = 0; i < s->ACB_JSFS->count(); ++i)
                QVERIFY2(!s->ACB_JSFS->itemText(i).isEmpty(), qPrintable(QString::number(i)));
            s->ACB_JSFS->setCurrentIndex(0);
            kept = s->ACB_JSFS->currentText();
        } else {
            // The fee box can be typed in. A text that is not in its list is the harder case,
            // since a reload that picks an entry by its text would lose it.
            kept = QStringLiteral("手写说明");
            s->ACB_Frend->setEditText(kept);
        }
        QString title;
        auto seen = testing::OnNextModal([&](QWidget* d) {
            auto* b = static_cast<masterdata::TFBasicin*>(d);
            title = b->qKeyName;
            // The test waits until the editor's grid has at least two rows before it adds one of
            // its own.
            QTRY_VERIFY(b->ASG_1->RowCount() >= 2);
            b->AddRow();
            // AddRow has just put the new row at the end, so the last data row is the one to fill.
            b->ASG_1->SetCell(2, b->ASG_1->LastDataRow(), added);
            testing::ClickButton(d, QStringLiteral("btn1"));
        });
        (accounts ? s->AMB_1 : s->AMB_2)->click();
        // If the dialog did not appear, the title and the box below would say nothing about the
        // reload, so this is checked first.
        QVERIFY(seen->seen);
        QCOMPARE(title, list);
        // The account box shows names without numbers: "91 备用金账户" is cut at the first blank and
        // looked for as "备用金账户". A fee description is looked for whole.
        const QString shown = accounts ? added.section(QLatin1Char(' '), 1) : added;
        QVERIFY2(box->findText(shown) >= 0, qPrintable(day_.messages.join('|')));
        // Refilling a combo box can move its current entry, so the clerk's choice or typed text
        // must have been put back.
        QCOMPARE(box->currentText(), kept);
    }

    // The stock-in label has one link and the stock-out label two, so the index picks the barcode
    // or the plain form. The caption is the one the success message has to name.
    void templateDownloads_data() {
        QTest::addColumn<bool>("sales");
        QTest::addColumn<int>("link"); // index among the label's links
        QTest::addColumn<QString>("served");
        QTest::addColumn<QString>("caption");
        QTest::newRow("stock-in") << false << 0 << "strgup.grf"
                                  << "进货入库单";
        QTest::newRow("stock-out barcode") << true << 0 << "selloutqr.grf"
                                           << "销售出库单条码版";
        QTest::newRow("stock-out plain") << true << 1 << "sellout.grf"
                                         << "销售出库单普通版";
    }
    void templateDownloads() {
        QFETCH(bool, sales);
        QFETCH(int, link);
        QFETCH(QString, served);
        QFETCH(QString, caption);
        TFFStockEntry* s = open(sales);
        // A borrowed pointer: day_ owns the window, and the host is given it for the download and
        // loses it again right after.
        host_.window = day_.window.get();
        const QStringList links = LinkTargets(s->AHL_4);
        QCOMPARE(links.size(), sales ? 2 : 1);
        const QString local = core::ProgramPath(sales ? QStringLiteral("Report/销售出库单.grf")
                                                      : QStringLiteral("Report/进货入库单.grf"));
        // Both stock-out forms are saved under the same local name. Without this removal the file
        // of the previous row, or of an earlier run, could pass for the new download.
        QFile::remove(local);
        // The signal is emitted directly, which saves finding the link's position inside the rich
        // text.
        emit s->AHL_4->linkActivated(links[link]);
        host_.window = nullptr;
        // contains() on a string list compares whole entries, so the message must match to the
        // last character.
        QVERIFY2(day_.messages.contains(caption + QStringLiteral("文件，下载成功！")),
                 qPrintable(day_.messages.join('|')));
        QFile got(local);
        QVERIFY(got.open(QIODevice::ReadOnly));
        const QString source = ServiceFile(day_.fx.service.dataDir(), served);
        QVERIFY2(!source.isEmpty(), qPrintable(served));
        QFile want(source);
        QVERIFY(want.open(QIODevice::ReadOnly));
        // The bytes are compared, so a shortened file or an error page stored under the right name
        // would fail.
        QCOMPARE(got.readAll(), want.readAll());
    }

    void orderLinkOpensTheOrder() {
        // A purchase order saved on the order screen and handed over to a stock-in.
        QWidget w;
        // The order screen is built by hand on w, which owns it and the second one below; both go
        // when w leaves scope. It stays alive beside the stock-in that day_ opens later.
        auto* o = new trade::TFFOdres(&w);
        o->resize(1400, 700);
        o->show();
        o->ACreate(QString());
        const QString supp = day_.idOf(1021, "CU_ID", "CU_Py", QStringLiteral("HZYPPFGS"));
        const QString cid = day_.idOf(1002, "c_ID", "c_Py", QStringLiteral("LSSP"));
        QVERIFY(!supp.isEmpty() && !cid.isEmpty());
        o->AEDT_Supp->setText(QStringLiteral("杭州饮品批发公司"));
        o->TipEReturn(supp);
        core::ComboSelectText(o->ACB_Depot, QStringLiteral("主仓库"));
        // The box of the person in charge may be empty in this session. One entry is added then,
        // so that index 0 exists for the next step.
        if (o->ACB_User->count() == 0)
            core::ComboAddItem(o->ACB_User, QStringLiteral("1"), QStringLiteral("管理员"));
        o->ACB_User->setCurrentIndex(0);
        o->ASG_M->SetCurrentRow(o->FirstLine());
        o->TipGReturn(cid);
        o->SetCells(QStringLiteral("数量"), o->FirstLine(), QStringLiteral("3"));
        o->SetCells(QStringLiteral("单价"), o->FirstLine(), QStringLiteral("4"));
        o->SumGridCol();
        QVERIFY2(o->SaveOrder(false, false), qPrintable(day_.messages.join('|')));
        // Id and number are kept for two comparisons: with the link on the stock-in, and with the
        // order opened again through that link.
        const QString orderId = o->qCID;
        const QString orderNo = o->AEDT_DH->text();
        o->ToStrgUpClick();
        QCOMPARE(host_.opened.size(), 1);
        QCOMPARE(host_.opened[0].first, int(core::mtStrgUp));

        // The host has recorded the hand-over without opening anything, so the stock-in is opened
        // here with the parameter that the order screen built.
        TFFStockEntry* up = open(false, host_.opened[0].second);
        QVERIFY(up->AHL_Odres->isVisible());
        // The link's target is the bare order id, while its text shows the order number to the
        // clerk.
        QCOMPARE(LinkTargets(up->AHL_Odres), QStringList{orderId});
        QVERIFY(up->AHL_Odres->text().contains(orderNo));
        host_.opened.clear();
        emit up->AHL_Odres->linkActivated(orderId);
        QCOMPARE(host_.opened.size(), 1);
        QCOMPARE(host_.opened[0].first, int(core::mtOdre));
        // The parameter opens that order on the order screen.
        auto* again = new trade::TFFOdres(&w);
        again->show();
        again->ACreate(host_.opened[0].second);
        QCOMPARE(again->qCID, orderId);
        QCOMPARE(again->AEDT_DH->text(), orderNo);
        // The edit state, together with the same id and number, shows that the stored order was
        // loaded and not a new one begun.
        QCOMPARE(again->InputState, core::isEdit);

        // A target that is not an order id opens nothing.
        host_.opened.clear();
        // The target begins with a digit, so a test of its first character alone would let it
        // through. The whole of it has to be an id.
        emit up->AHL_Odres->linkActivated(QStringLiteral("1,type:\"cp\""));
        QVERIFY(host_.opened.isEmpty());
    }

    void stockOutOrderLinkHasNoAction() {
        // The hand-over is made by hand in the form the sales order screen sends. No order needs
        // to be stored under id 5, because the stock-out takes the number from the data itself.
        const Json data = {
            {"MainData",
             {{"o_ID", 5}, {"o_code", "XS-5"}, {"o_recode", "10004"}, {"o_supp_nm", "某客户"}}},
            {"SubData", Json::array()}};
        TFFStockEntry* wn = open(true, QStringLiteral("{ID:0,type:\"OdresToStrgWn\",Data:") +
                                           QString::fromStdString(data.dump()) + QLatin1Char('}'));
        QVERIFY(wn->AHL_Odres->text().contains(QStringLiteral("XS-5")));
        // The order's number is shown on a stock-out as well, but activating the link asks for no
        // screen, unlike on the stock-in.
        emit wn->AHL_Odres->linkActivated(QStringLiteral("5"));
        QVERIFY(host_.opened.isEmpty());
    }

    void operationLogOfTheSavedDocument() {
        QString reCode, id;
        // The viewer is replaced by one that notes the kind and id of the document. Both are
        // strings of this slot, filled while the click below runs.
        core::SetOperationLogViewer(
            [&](QWidget*, const QString& r, const QString& i, const QString&, const QString&) {
                reCode = r;
                id = i;
            });
        TFFStockEntry* up = open(false);
        // A document that has not been stored has no log, so the button stays off until the save
        // has succeeded.
        QVERIFY(!up->ATB_Log->isEnabled());
        QVERIFY(day_.partner(up, QStringLiteral("HZYPPFGS")));
        QVERIFY(day_.line(up, 1, QStringLiteral("LSSP"), "1", "5"));
        up->AEDT_Paym->setText(QStringLiteral("0"));
        QVERIFY2(up->SaveData(0), qPrintable(day_.messages.join('|')));
        QVERIFY(up->ATB_Log->isEnabled());
        up->ATB_Log->click();
        // 10002 is the kind of a stock-in, and the id must be the one the screen got from the
        // save.
        QCOMPARE(reCode, QStringLiteral("10002"));
        QCOMPARE(id, up->qCID);
    }

    void refreshReadsTheStoredDocumentAgain() {
        TFFStockEntry* up = open(false);
        // Nothing stored yet: nothing to read.
        up->AMB_MRefresh->click();
        QVERIFY(day_.messages.isEmpty());
        QVERIFY(day_.partner(up, QStringLiteral("HZYPPFGS")));
        QVERIFY(day_.line(up, 1, QStringLiteral("LSSP"), "2", "5"));
        up->AEDT_Paym->setText(QStringLiteral("0"));
        QVERIFY2(up->SaveData(0), qPrintable(day_.messages.join('|')));
        const QString id = up->qCID;
        up->SetCells(QStringLiteral("数量"), 1, QStringLiteral("9"));
        // Setting a cell by code does not end an edit, so the editor is told that this one is
        // done, as it would be after typing.
        up->Editors()->editDone(up->GetColIdx(QStringLiteral("数量")), 1);
        // The question is first answered with no: it is asked once, and the unsaved 9 stays in the
        // cell.
        day_.answer = false;
        up->AMB_MRefresh->click();
        QCOMPARE(day_.asked.size(), 1);
        QCOMPARE(up->GetCells(QStringLiteral("数量"), 1), QStringLiteral("9"));
        day_.answer = true;
        up->AMB_MRefresh->click();
        // With yes the stored quantity of 2 comes back in place of the 9, under the same id and
        // still open for editing.
        QCOMPARE(up->GetCells(QStringLiteral("数量"), 1), QStringLiteral("2"));
        QCOMPARE(up->qCID, id);
        QCOMPARE(up->InputState, core::isEdit);
    }
};

QTEST_MAIN(TestStockLinks)
#include "tst_stock_links.moc"
