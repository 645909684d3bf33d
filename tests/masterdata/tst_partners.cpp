// Partners against the demo shop: the editor, the list with its filters and state changes,
// the circles editor, the refusals of the service, and the partner-network screens' layouts.
#include "PickerFixture.h"
#include "app/CreateMenuFrame.h"
#include "core/gateway/UServiceOps.h"
#include "core/util/Rights.h"
#include "core/util/UPublicFun.h"
#include "masterdata/TFCirclesGroup.h"
#include "masterdata/TFCustEdit.h"
#include "masterdata/TFFCircles.h"
#include "masterdata/TFFCirclesNet.h"
#include "platform/QuilloGrid.h"
#include "workspace/ListHooks.h"
#include "workspace/ScreenTabs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace masterdata;

namespace {

// Fills the session directly instead of logging in through the gateway. The password is kept there
// as XOR hex text under the key for cached answers, so it has to be encoded the same way here.
void LoginMain() {
    const std::string pass =
        wire::XorHexCodeUtf8("123456", core::CachedAnswerKey().toStdString(), true);
    core::SessionHost().SetUserData(
        {{"S", {{"US_Name", "管理员"}, {"US_PASS", pass}, {"US_IsMain", "1"}, {"US_ID", "1"}}},
         {"M", {{"US_ID", "1"}}}});
}

// A staff user of the demo shop, whose group holds no rights.
void LoginStaff() {
    const std::string pass =
        wire::XorHexCodeUtf8("123456", core::CachedAnswerKey().toStdString(), true);
    // The account under "M" is the same as for the main user; only the user, the main-user flag
    // and the empty rights list differ. A refusal after this login therefore comes from rights,
    // not from a different account.
    core::SessionHost().SetUserData(
        {{"S", {{"US_Name", "小王"}, {"US_PASS", pass}, {"US_IsMain", "0"}, {"UG_List", "[]"}}},
         {"M", {{"US_ID", "1"}}}});
}

// Reads the client's cache, while StoredPartner reads the service's store. Tests use the pair to
// tell a change that was saved from one that has also been synchronised.
core::Json CachedPartner(const QString& name) {
    core::TSQLiteDB db;
    auto r = db.getRow("t_customer",
                       core::SqlFilter("CU_Name = ?", core::Json::array({name.toStdString()})));
    return r ? *r : core::Json();
}

// The service's stored row of a partner (null when none).
core::Json StoredPartner(PickerFixture& pf, const std::string& name) {
    // 1 is the demo account and 1021 the code of the partner table. Reading the store directly
    // needs no session, so it also works while the staff user is logged in.
    core::Json rows = store::CacheRowsWhere(pf.fx.store(), 1, 1021, "CU_Name = ?", {name}, "");
    return rows.empty() ? core::Json() : rows[0];
}

// Opening items of a partner: "kind direction amount" in id order.
QStringList OpenItems(PickerFixture& pf, const std::string& partnerId) {
    QStringList out;
    sqlite3_stmt* st = nullptr;
    // recode = 0 keeps only the opening items and leaves out those that come from documents.
    // Amounts are stored in ten-thousandths, so 1000000 reads as 100; the integer division drops
    // any fraction, and the tests therefore use whole amounts.
    sqlite3_prepare_v2(pf.fx.store(),
                       "SELECT kind, direction, amount FROM ledger_open_item WHERE account_id = 1 "
                       "AND partner_id = ? AND recode = 0 ORDER BY item_id",
                       -1, &st, nullptr);
    sqlite3_bind_text(st, 1, partnerId.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW)
        out << QStringLiteral("%1 %2 %3")
                   .arg(
                       QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))))
                   .arg(sqlite3_column_int(st, 1))
                   .arg(sqlite3_column_int64(st, 2) / 10000);
    sqlite3_finalize(st);
    return out;
}

// The header takes the first rows of the grid, so a found data row is always above 0. That is why
// callers test for > 0, while -1 stands for no such row.
int RowOfName(TFFCircles& list, const QString& name) {
    for (int r = list.ASG_Tp->FirstDataRow(); r <= list.ASG_Tp->LastDataRow(); ++r)
        if (list.GetCells(QStringLiteral("CU_Name"), r) == name)
            return r;
    return -1;
}

} // namespace

// One demo shop is started for the whole class, and init() resets the fixture and logs the main
// user in before every function and data row. Tests may therefore end as the staff user. Rows they
// add to the store should use names and codes of their own.
class TestPartners : public QObject {
    Q_OBJECT
    PickerFixture pf;

private slots:
    void initTestCase() {
        QVERIFY2(pf.start(), qPrintable(pf.fx.service.error()));
        LoginMain();
    }
    void init() {
        pf.reset();
        // Needed although initTestCase already logged in, because editorRefusals ends in the staff
        // user's session.
        LoginMain();
    }

    // Follows one partner through its life in the editor: added, read from the service, reopened,
    // changed and finally synchronised. The cache is checked before and after closing, because
    // saving alone does not update it.
    void editorSavesAndReopens() {
        // A new partner with two contacts and an opening payable; reopened from the service
        // while the cache does not hold it yet.
        TFCustEdit dlg;
        dlg.show();
        // The identity box shows its longest item whole.
        QVERIFY2(dlg.ACB_Fl->width() >= dlg.ACB_Fl->sizeHint().width(),
                 qPrintable(QString::number(dlg.ACB_Fl->width())));
        // The proposed number arrives some time after the dialog is shown, so the test has to wait
        // for it. It is remembered to check that the reopened record still has it.
        QTRY_VERIFY(!dlg.AEDT_BH->text().isEmpty()); // the proposed number
        const QString code = dlg.AEDT_BH->text();
        QVERIFY(code.startsWith(QLatin1String("RM")));
        dlg.AEDT_MC->setText(QStringLiteral("新华文具店"));
        QCOMPARE(dlg.AEDT_Py->text(), core::PyCodeOf(QStringLiteral("新华文具店")));
        dlg.ACB_Fl->setCurrentIndex(0); // 供应商
        dlg.AEDT_Taxrate->clear();
        // Typed key by key, so that the field's own input checks see each character. Setting the
        // text directly would not show that a decimal point can be entered.
        QTest::keyClicks(dlg.AEDT_Taxrate, QStringLiteral("13.5"));
        QCOMPARE(dlg.AEDT_Taxrate->text(), QStringLiteral("13.5"));
        // The leading zeros are the point: the number must travel and be stored as text, since as
        // a number it would come back as 12.
        dlg.AEDT_CnttTelA->setText(QStringLiteral("0012"));
        dlg.ACB_QC->setCurrentIndex(2); // 应付
        dlg.ADT_YE->setDate(QDate(2024, 3, 1));
        // An opening balance of 100 with 20 already paid becomes two open items on the payable
        // side, one with direction 1 and one with direction -1.
        dlg.AEDT_Pre->setText(QStringLiteral("100"));
        dlg.AEDT_Pay->setText(QStringLiteral("20"));
        dlg.ASG_1->SetCell(TFCustEdit::cMethod, 1, QStringLiteral("电话"));
        dlg.ASG_1->SetCell(TFCustEdit::cNumber, 1, QStringLiteral("0571-1234"));
        const int second = AddLinkedRowForTest(dlg);
        dlg.ASG_1->SetCell(TFCustEdit::cMethod, second, QStringLiteral("邮箱"));
        dlg.ASG_1->SetCell(TFCustEdit::cNumber, second, QStringLiteral("xh.example"));
        dlg.ASG_1->SetCell(TFCustEdit::cNote, second, QStringLiteral("对账"));
        QTest::mouseClick(dlg.btn1, Qt::LeftButton);
        QVERIFY2(dlg.isEdit, qPrintable(pf.messages.join("\n")));
        QCOMPARE(pf.asked.size(), 1);           // the opening-balance confirmation
        // After saving, the dialog stays open and is ready for another new partner: the name is
        // empty and CID is back to "0", the value for a partner not yet stored.
        QVERIFY(dlg.AEDT_MC->text().isEmpty()); // cleared for the next partner
        QCOMPARE(dlg.CID, QStringLiteral("0"));

        const core::Json stored = StoredPartner(pf, "新华文具店");
        QVERIFY(stored.is_object());
        QCOMPARE(QString::fromStdString(stored["CU_CnttTelA"].get<std::string>()),
                 QStringLiteral("0012"));
        QCOMPARE(QString::fromStdString(stored["CU_Taxrate"].get<std::string>()),
                 QStringLiteral("13.5"));
        core::Json contacts;
        // The contacts are stored as a JSON array inside one text column, so they have to be
        // parsed a second time before they can be counted.
        QVERIFY(core::ParseJsonArray(
            QString::fromStdString(stored["CU_Contacts"].get<std::string>()), contacts));
        QCOMPARE(int(contacts.size()), 2);
        const std::string id = wire::ValueText(stored["CU_ID"]);
        QCOMPARE(OpenItems(pf, id), QStringList({"payable 1 100", "payable -1 20"}));
        QVERIFY(CachedPartner(QStringLiteral("新华文具店")).is_null()); // not synchronised yet

        // Reopened for editing: the record comes although the cache lacked it; a changed
        // balance with a negative amount replaces the earlier one and keeps its sign.
        TFCustEdit edit;
        // Must be set before show(), which loads the record that CID names. Without it the dialog
        // would open for a new partner.
        edit.CID = QString::fromStdString(id);
        edit.show();
        QCOMPARE(edit.AEDT_MC->text(), QStringLiteral("新华文具店"));
        QCOMPARE(edit.AEDT_BH->text(), code);
        // Row 2 is the second contact, so this also checks that the contacts come back in the
        // order they were entered.
        QCOMPARE(edit.ASG_1->Cell(TFCustEdit::cNumber, 2), QStringLiteral("xh.example"));
        QCOMPARE(edit.ACB_QC->currentIndex(), 2);
        edit.ACB_QC->setCurrentIndex(1); // 应收
        // The sign moves into the direction: -30 receivable becomes one item of 30 with direction
        // -1, while the partner's own field keeps "-30". The zero advance makes no item, and both
        // payable items from the first save are gone.
        edit.AEDT_Pre->setText(QStringLiteral("-30"));
        edit.AEDT_Pay->setText(QStringLiteral("0"));
        QTest::mouseClick(edit.btn1, Qt::LeftButton);
        QVERIFY2(edit.isEdit, qPrintable(pf.messages.join("\n")));
        QCOMPARE(OpenItems(pf, id), QStringList({"receivable -1 30"}));
        QCOMPARE(
            QString::fromStdString(StoredPartner(pf, "新华文具店")["CU_qcPre"].get<std::string>()),
            QStringLiteral("-30"));
        edit.close();
        // Closing a dialog that saved synchronises the partner table.
        QVERIFY(!CachedPartner(QStringLiteral("新华文具店")).is_null());
    }

    void editorRefusals() {
        // A duplicate number or name is refused by the service with a clear message.
        TFCustEdit dlg;
        dlg.show();
        // Waiting first makes sure that the proposed number is already in place and cannot
        // interfere with the one set next.
        QTRY_VERIFY(!dlg.AEDT_BH->text().isEmpty());
        // This number belongs to 张记便利店. The check looks for that name, because the message has to
        // say who holds the number.
        dlg.AEDT_BH->setText(QStringLiteral("KH001"));
        dlg.AEDT_MC->setText(QStringLiteral("全新名字"));
        QTest::mouseClick(dlg.btn1, Qt::LeftButton);
        QVERIFY(!dlg.isEdit);
        QVERIFY2(pf.messages.join("\n").contains(QStringLiteral("张记便利店")),
                 qPrintable(pf.messages.join("\n")));
        pf.messages.clear();
        // Now the number is free and the name is taken, so the second refusal can only come from
        // the name.
        dlg.AEDT_BH->setText(QStringLiteral("NEW01"));
        dlg.AEDT_MC->setText(QStringLiteral("李氏超市"));
        QTest::mouseClick(dlg.btn1, Qt::LeftButton);
        QVERIFY(!dlg.isEdit);
        QVERIFY(pf.messages.join("\n").contains(QStringLiteral("已存在")));
        // No right to add: nothing opens.
        LoginStaff();
        pf.messages.clear();
        // The refusal comes before any dialog is made. The list of messages is compared as a
        // whole, so a second message would fail the test as well.
        QVERIFY(!NewCustDlg(nullptr, core::atNone));
        QCOMPARE(pf.messages, QStringList{core::NoRightMessage()});
    }

    // Each row breaks one rule and is otherwise acceptable, with a code and name of its own, so
    // the expected phrase points to the field under test. The last row breaks none and must be
    // saved.
    void serviceChecks_data() {
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("message"); // "" when the save must succeed
        QTest::newRow("tax rate text")
            << "{\"CU_Code\":\"V1\",\"CU_Name\":\"v1\",\"CU_Taxrate\":\"abc\"}"
            << "税率";
        QTest::newRow("tax rate negative")
            << "{\"CU_Code\":\"V12\",\"CU_Name\":\"v12\",\"CU_Taxrate\":-3}"
            << "税率";
        QTest::newRow("tax rate above 100")
            << "{\"CU_Code\":\"V13\",\"CU_Name\":\"v13\",\"CU_Taxrate\":\"100.01\"}"
            << "税率";
        // A JSON number far beyond the integer range. It has to be refused by its value before any
        // conversion to a smaller type.
        QTest::newRow("tax rate huge")
            << "{\"CU_Code\":\"V14\",\"CU_Name\":\"v14\",\"CU_Taxrate\":1e300}"
            << "税率";
        QTest::newRow("identity flag 2")
            << "{\"CU_Code\":\"V16\",\"CU_Name\":\"v16\",\"CU_IsCust\":2}"
            << "身份不正确";
        QTest::newRow("identity flag huge")
            << "{\"CU_Code\":\"V17\",\"CU_Name\":\"v17\",\"CU_IsSupp\":1e300}"
            << "身份不正确";
        QTest::newRow("identity flag text")
            << "{\"CU_Code\":\"V18\",\"CU_Name\":\"v18\",\"CU_IsSupp\":\"yes\"}"
            << "身份不正确";
        QTest::newRow("code symbols") << "{\"CU_Code\":\"A-1\",\"CU_Name\":\"v2\"}"
                                      << "字母和数字";
        QTest::newRow("no name") << "{\"CU_Code\":\"V3\",\"CU_Name\":\" \"}"
                                 << "名称不能为空";
        QTest::newRow("direction") << "{\"CU_Code\":\"V4\",\"CU_Name\":\"v4\",\"CU_qcSF\":5}"
                                   << "余额方向";
        QTest::newRow("balance date") << "{\"CU_Code\":\"V5\",\"CU_Name\":\"v5\",\"CU_qcSF\":1,"
                                         "\"CU_Checkout\":\"x\",\"CU_qcPre\":\"1\"}"
                                      << "余额日期";
        // The balance is sent as text in exponent form, so it is a readable number and fails only
        // because of its size.
        QTest::newRow("balance out of range")
            << "{\"CU_Code\":\"V9\",\"CU_Name\":\"v9\",\"CU_qcSF\":1,"
               "\"CU_Checkout\":\"2026-01-01\",\"CU_qcPre\":\"1e15\"}"
            << "期初余额超出范围";
        // Three decimals: the value is refused with a message and not rounded to the cent.
        QTest::newRow("balance with a fraction of a cent")
            << "{\"CU_Code\":\"V10\",\"CU_Name\":\"v10\",\"CU_qcSF\":1,"
               "\"CU_Checkout\":\"2026-01-01\",\"CU_qcPre\":\"1.005\"}"
            << "期初余额最多2位小数";
        QTest::newRow("advance that is no number")
            << "{\"CU_Code\":\"V11\",\"CU_Name\":\"v11\",\"CU_qcSF\":2,"
               "\"CU_Checkout\":\"2026-01-01\",\"CU_qcPay\":\"abc\"}"
            << "期初预收预付款不是有效的数字";
        QTest::newRow("unknown circle")
            << "{\"CU_Code\":\"V6\",\"CU_Name\":\"v6\",\"CU_Group\":\"99999\"}"
            << "圈子";
        // A non-zero CU_ID asks for a change to an existing partner. One that is not there is an
        // error and must not turn into a new partner.
        QTest::newRow("unknown partner")
            << "{\"CU_ID\":\"99999\",\"CU_Code\":\"V7\",\"CU_Name\":\"v7\"}"
            << "没有找到";
        QTest::newRow("sql as text") << "{\"CU_Code\":\"V8\",\"CU_Name\":\"v8\",\"CU_Cntt\":\"x'); "
                                        "DROP TABLE t_customer;--\"}"
                                     << "";
    }
    void serviceChecks() {
        QFETCH(QString, data);
        QFETCH(QString, message);
        std::string answer;
        // The body is put together as text, so values such as 1e300 or a quoted number reach the
        // service exactly as written in the table. Calling SaveCust directly also leaves out the
        // editor's own checks.
        const std::string body = "{\"data\":" + data.toStdString() + ",\"lxfs\":[]}";
        const bool ok = core::SaveCust(body, answer);
        if (message.isEmpty()) {
            QVERIFY2(ok, qPrintable(pf.messages.join("\n")));
            // The text must come back character by character, neither run as SQL nor altered by
            // escaping.
            QCOMPARE(StoredPartner(pf, "v8")["CU_Cntt"].get<std::string>(),
                     std::string("x'); DROP TABLE t_customer;--"));
        } else {
            QVERIFY(!ok);
            QVERIFY2(pf.messages.join("\n").contains(message), qPrintable(pf.messages.join("\n")));
        }
    }

    void typedNumberIsKept() {
        TFCustEdit dlg;
        dlg.show();
        // Typed before the proposal arrives: the proposal must not replace it.
        QTest::keyClicks(dlg.AEDT_BH, QStringLiteral("AB12"));
        // A fixed wait, because the expected outcome is that nothing changes and there is no
        // condition to wait for. It has to be longer than the proposal takes, or the test would
        // pass without testing anything.
        QTest::qWait(1500);
        QCOMPARE(dlg.AEDT_BH->text(), QStringLiteral("AB12"));
        // Typing into the initials stops the name from overwriting them.
        QTest::keyClicks(dlg.AEDT_Py, QStringLiteral("X"));
        // Setting the name normally fills in the initials, as editorSavesAndReopens checks. Here
        // the typed X must survive it.
        dlg.AEDT_MC->setText(QStringLiteral("王五"));
        QCOMPARE(dlg.AEDT_Py->text().right(1), QStringLiteral("X"));
    }

    // The identity is the index in the combo box: 0 everyone, 1 customers, 2 suppliers; -1 leaves
    // it without a selection. Each row names a partner that must be listed and, where it makes
    // sense, one that must not.
    void listFilters_data() {
        QTest::addColumn<int>("identity");
        QTest::addColumn<bool>("voided");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("present");
        QTest::addColumn<QString>("absent");
        QTest::newRow("customers") << 1 << false << ""
                                   << ""
                                   << "张记便利店"
                                   << "日化用品总汇";
        QTest::newRow("suppliers") << 2 << false << ""
                                   << ""
                                   << "日化用品总汇"
                                   << "张记便利店";
        QTest::newRow("everyone has staff") << 0 << false << ""
                                            << ""
                                            << "小王"
                                            << "已停用客户";
        // The same identity as in the first row, with voided partners included. No partner is
        // named as absent, because the setting only adds rows.
        QTest::newRow("voided shown") << 1 << true << ""
                                      << ""
                                      << "已停用客户"
                                      << "";
        QTest::newRow("keyword") << -1 << false << ""
                                 << "粮油"
                                 << "城东粮油商行"
                                 << "李氏超市";
    }
    void listFilters() {
        QFETCH(int, identity);
        QFETCH(bool, voided);
        QFETCH(QString, type);
        QFETCH(QString, keyword);
        QFETCH(QString, present);
        QFETCH(QString, absent);
        TFFCircles list;
        list.ACreate(QString());
        list.ACB_CustOrSupp->setCurrentIndex(identity);
        list.ACHK_1->setChecked(voided);
        list.AEDT_All->setText(keyword);
        // The query is checked before it is sent, so a wrong filter shows up here and not just as
        // a missing row.
        const core::Json q = list.QueryObject();
        QCOMPARE(QString::fromStdString(q["isEnd"].get<std::string>()),
                 voided ? QStringLiteral("1") : QStringLiteral("0"));
        QCOMPARE(q["sType"].get<std::string>(), std::string());
        list.ATB_FindClick();
        QVERIFY2(RowOfName(list, present) > 0, qPrintable(present));
        if (!absent.isEmpty())
            QCOMPARE(RowOfName(list, absent), -1);
        // After the query the list prints, with the filters as its head block.
        core::Json printed;
        // The hook takes the place of the real printing and keeps the head block. The query has to
        // run first, since the printout describes the list as it was last fetched.
        workspace::SetPrintGridHook([&](QWidget*, platform::QuilloGrid*, const core::Json&,
                                        const core::Json& hf, bool) { printed = hf; });
        pf.messages.clear();
        list.PrintClick();
        // The hook refers to a local variable of this function, so it must be taken out before the
        // function returns.
        workspace::SetPrintGridHook({});
        QVERIFY2(pf.messages.isEmpty(), qPrintable(pf.messages.join("|")));
        QCOMPARE(printed.value("报表", std::string()), std::string("人脉圈管理.grf"));
        QVERIFY(printed.contains("上左") && printed["上左"].is_object());
        if (!keyword.isEmpty())
            QCOMPARE(printed["上左"].value("人脉", std::string()), keyword.toStdString());
    }

    void listCircleAndCategory() {
        TFFCircles list;
        list.ACreate(QString());
        // Reads the combo boxes once more after ACreate. The count of 3 further down then also
        // shows that filling them again does not list the circles twice.
        list.ReadCombos();
        QCOMPARE(list.ACB_Crl->itemText(0), QStringLiteral("全部"));
        QCOMPARE(list.ACB_Crl->findText(QStringLiteral("供货商圈")),
                 list.ACB_Crl->findText(QStringLiteral("供货商圈"), Qt::MatchExactly));
        const int supp = list.ACB_Crl->findText(QStringLiteral("供货商圈"));
        // Index 0 is the entry for all circles, so a real circle is found above it.
        QVERIFY(supp > 0);
        QCOMPARE(list.ACB_Crl->count(), 3); // 全部 and the two circles, once each
        list.ACB_Crl->setCurrentIndex(supp);
        QVERIFY(!list.QueryObject()["sCrcls"].get<std::string>().empty());
        list.ATB_FindClick();
        // The demo shop has this supplier in the chosen circle and 张记便利店 outside it, so the pair
        // shows that the filter both keeps and removes.
        QVERIFY(RowOfName(list, QStringLiteral("城东粮油商行")) > 0);
        QCOMPARE(RowOfName(list, QStringLiteral("张记便利店")), -1);
        const int row = RowOfName(list, QStringLiteral("城东粮油商行"));
        QCOMPARE(list.GetCells(QStringLiteral("CG_Name"), row), QStringLiteral("供货商圈"));
        QCOMPARE(list.GetCells(QStringLiteral("CU_Code"), row), QStringLiteral("GYS002"));
        list.ACB_Type->setCurrentIndex(list.ACB_Type->findText(QStringLiteral("同行")));
        QCOMPARE(QString::fromStdString(list.QueryObject()["sType"].get<std::string>()),
                 QStringLiteral("同行"));
    }

    void listStateChanges() {
        // The partner is written straight into the service's store, so the cache does not know it
        // until the synchronisation that follows. A partner of its own keeps the state changes
        // away from the demo rows other tests rely on.
        const std::string id = store::UpsertCacheRow(
            pf.fx.store(), 1, 1021,
            {{"CU_Code", "ZT01"}, {"CU_Name", "状态测试店"}, {"CU_IsCust", 1}, {"CU_UserID", 1}});
        core::UpdateToClient("1021", false);
        TFFCircles list;
        list.ACreate(QString());
        list.ACB_CustOrSupp->setCurrentIndex(0);
        // With voided partners shown, the row stays in the list after it is voided and can be
        // restored from the same place.
        list.ACHK_1->setChecked(true);
        list.ATB_FindClick();
        int row = RowOfName(list, QStringLiteral("状态测试店"));
        QVERIFY(row > 0);
        // The cell holds the link for the next possible action, not the state itself: "culck"
        // while the partner is active, "clock" once it is voided. The state is read from the
        // cached partner instead.
        QVERIFY(list.GetCells(QStringLiteral("CU_isDisable"), row).contains("culck"));
        list.culckRow(row); // void
        QVERIFY(list.GetCells(QStringLiteral("CU_isDisable"), row).contains("clock"));
        QCOMPARE(wire::ValueText(CachedPartner(QStringLiteral("状态测试店"))["CU_isDisable"]),
                 std::string("1"));
        list.clockRow(row); // restore
        QVERIFY(list.GetCells(QStringLiteral("CU_isDisable"), row).contains("culck"));
        QCOMPARE(wire::ValueText(CachedPartner(QStringLiteral("状态测试店"))["CU_isDisable"]),
                 std::string("0"));

        // A user without the rights: the client refuses, and so does the service.
        LoginStaff();
        pf.messages.clear();
        list.delOneRow(row);
        QCOMPARE(pf.messages, QStringList{core::NoRightMessage()});
        QCOMPARE(RowOfName(list, QStringLiteral("状态测试店")), row);
        pf.messages.clear();
        std::string answer;
        // Calls the service operation directly, past the list's own rights check. The service has
        // to refuse by itself, and the partner must still be in the store.
        QVERIFY(!core::SetCustState(id, "sc", answer));
        QVERIFY(!StoredPartner(pf, "状态测试店").is_null());
        QVERIFY(!pf.messages.isEmpty());
        LoginMain();

        // Named by a document: refused.
        const std::string sql = "INSERT INTO ledger_doc (account_id, doc_id, family, recode, "
                                "series, code, doc_date, partner_id, head) VALUES (1, 990001, "
                                "'SR', 10002, 10002, 'T-1', '2024-01-01', " +
                                id + ", '{}')";
        // One document naming the partner is enough to put it in use. It goes in by SQL because
        // the test needs only the reference, not a complete document.
        QCOMPARE(sqlite3_exec(pf.fx.store(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        pf.messages.clear();
        list.delOneRow(row);
        QVERIFY(pf.messages.join("\n").contains(QStringLiteral("已在单据中使用")));
        QVERIFY(RowOfName(list, QStringLiteral("状态测试店")) > 0);
        // Takes the document away again, so that the same deletion that was just refused can now
        // go through.
        sqlite3_exec(pf.fx.store(), "DELETE FROM ledger_doc WHERE doc_id = 990001", nullptr,
                     nullptr, nullptr);

        // Deleted: the row goes, and so does the cached partner.
        list.delOneRow(row);
        QCOMPARE(RowOfName(list, QStringLiteral("状态测试店")), -1);
        QVERIFY(StoredPartner(pf, "状态测试店").is_null());
        QVERIFY(CachedPartner(QStringLiteral("状态测试店")).is_null());
    }

    // Changes in the grid are only collected; the save button sends them together. The test adds,
    // renames and deletes a circle this way and looks rows up by name after each save, because
    // their positions may have changed.
    void circles() {
        TFCirclesGroup dlg;
        dlg.show();
        platform::QuilloGrid* g = dlg.ASG_1;
        // The grid ends with an empty row that serves as the place to type a new circle.
        int last = g->LastDataRow();
        QCOMPARE(g->Cell(TFCirclesGroup::cName, last), QString());
        // Add.
        g->SetCell(TFCirclesGroup::cName, last, QStringLiteral("新圈子"));
        QTest::mouseClick(dlg.btn1, Qt::LeftButton);
        QVERIFY2(dlg.isEdit, qPrintable(pf.messages.join("\n")));
        auto rowOf = [&](const QString& n) {
            for (int r = g->FirstDataRow(); r <= g->LastDataRow(); ++r)
                if (g->Cell(TFCirclesGroup::cName, r) == n)
                    return r;
            return -1;
        };
        int row = rowOf(QStringLiteral("新圈子"));
        QVERIFY(row > 0);
        // The id is filled in after the save. It is what makes the next change to this row a
        // rename and not another new circle.
        QVERIFY(!g->Cell(TFCirclesGroup::cID, row).isEmpty());
        // Rename.
        g->SetCell(TFCirclesGroup::cName, row, QStringLiteral("改名圈子"));
        QTest::mouseClick(dlg.btn1, Qt::LeftButton);
        QVERIFY(rowOf(QStringLiteral("改名圈子")) > 0);
        QCOMPARE(rowOf(QStringLiteral("新圈子")), -1);
        // A duplicate name is reported, nothing is sent.
        last = g->LastDataRow();
        g->SetCell(TFCirclesGroup::cName, last, QStringLiteral("改名圈子"));
        core::Json body;
        // Building the body already fails, so the duplicate never reaches the service. The reason
        // appears in the dialog's label and not as a message.
        QVERIFY(!dlg.BuildBody(body));
        QVERIFY(dlg.AHL_1->text().contains(QStringLiteral("重复")));
        // The duplicate has to be cleared again, or it would block every later save in this test.
        g->SetCell(TFCirclesGroup::cName, last, QString());
        // Deleting a circle with partners is refused; the circle stays.
        row = rowOf(QStringLiteral("批发客户圈"));
        QVERIFY(row > 0);
        // The link only marks the row: "DEL" goes into its hidden state and the name is locked.
        // The service hears of it with the next save.
        dlg.ASG_1AnchorClick(row, TFCirclesGroup::cLink, QStringLiteral("del"));
        QCOMPARE(g->Cell(TFCirclesGroup::cDel, row), QStringLiteral("DEL"));
        QVERIFY(!g->IsCellEditable(TFCirclesGroup::cName, row));
        pf.messages.clear();
        QTest::mouseClick(dlg.btn1, Qt::LeftButton);
        QVERIFY(pf.messages.join("\n").contains(QStringLiteral("不能删除")));
        // Takes the mark back after the refusal. Left in place, it would be sent again with the
        // next save, which is meant to delete only the other circle.
        dlg.ASG_1AnchorClick(row, TFCirclesGroup::cLink, QStringLiteral("hf"));
        QVERIFY(g->Cell(TFCirclesGroup::cDel, row).isEmpty());
        // An empty circle is deleted.
        row = rowOf(QStringLiteral("改名圈子"));
        dlg.ASG_1AnchorClick(row, TFCirclesGroup::cLink, QStringLiteral("del"));
        QTest::mouseClick(dlg.btn1, Qt::LeftButton);
        QCOMPARE(rowOf(QStringLiteral("改名圈子")), -1);
        QVERIFY(rowOf(QStringLiteral("批发客户圈")) > 0);
        dlg.close();
        QCOMPARE(CacheFixture::Count("t_custgroup", "CG_Name = '改名圈子'"), 0LL);
        // The two circles of the demo shop are left, so the added one is gone from the client's
        // cache and the refused deletion removed nothing.
        QCOMPARE(CacheFixture::Count("t_custgroup"), 2LL);
    }

    void networkScreens_data() {
        QTest::addColumn<int>("mt");
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("tab");
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("cols");
        // One entry for each menu number: the frame's object name, the tab title, the caption
        // above the list and the number of columns. The column count includes the closing FID
        // column.
        const struct {
            int mt;
            const char *cls, *tab, *list;
            int cols;
        } rows[] = {
            {64, "TFFOdresToCricles", "进货下订单", "待处理进货订单列表", 11},
            {65, "TFFOdresToCriclesList", "进货下订单历史查询", "进货下单列表", 14},
            {66, "TFFSellToCricles", "销售下订单", "待处理销售订单列表", 11},
            {67, "TFFSellToCriclesList", "销售下订单历史查询", "销售下单列表", 14},
            {68, "TFFCirclesAffair", "往来事务处理", "往来事务列表", 9},
            {69, "TFFCirclesAffairList", "往来事务处理查询", "往来事务已处理列表", 11},
            {70, "TFFCirclesDeliver", "发货单", "待发货订单列表", 11},
            {71, "TFFCirclesDeliverList", "发货单历史查询", "发货历史列表", 13},
            {72, "TFFEReconciliation", "电子对账单", "未结账单列表", 16},
            {73, "TFFEReconciliationList", "电子对账单历史查询", "电子对账列表", 16},
            {74, "TFFCirclesCmmdt", "营销推广", "推送中的商品", 19},
            {75, "TFFCirclesCmmdtList", "营销推广历史查询", "推广商品历史列表", 17},
            {76, "TFFCirclesGetCmmdt", "Quillo淘金", "圈子中的推广商品列表", 13},
            {77, "TFFCirclesGetCmmdtList", "Quillo历史查询", "淘金历史列表", 11},
            {78, "TFFCmmdtCongruent", "商品对应关系", "商品配对列表", 9},
            {79, "TFFCustService", "售后服务", "历史服务记录", 13},
            {80, "TFFCustServiceList", "售后服务查询", "售后服务列表", 15},
            {81, "TFFReputation", "圈子人脉信誉", "圈子人脉信誉列表", 15},
            {82, "TFFAmount", "Quillo量", "淘金统计表", 14},
            {83, "TFFCustServiceAss", "售后服务评估", "售后服务评估列表", 8},
            {84, "TFFStrategy", "促销统计", "促销策略统计列表", 9},
        };
        for (const auto& r : rows)
            QTest::newRow(r.cls) << r.mt << QString::fromLatin1(r.cls) << QString::fromUtf8(r.tab)
                                 << QString::fromUtf8(r.list) << r.cols;
    }
    void networkScreens() {
        QFETCH(int, mt);
        QFETCH(QString, cls);
        QFETCH(QString, tab);
        QFETCH(QString, list);
        QFETCH(int, cols);
        // Must come before a menu item is opened, because the tabs create their frames through the
        // registered factory.
        app::RegisterFrameFactory();
        workspace::ScreenTabs tabs;
        tabs.InitMainTabs();
        tabs.OpenMenuItem(mt, QString());
        // All these screens are one frame type, laid out by menu number. The object name checked
        // next is what tells them apart.
        auto* frame = qobject_cast<TFFCirclesNet*>(tabs.FrameOf(mt));
        QVERIFY(frame);
        QCOMPARE(frame->objectName(), cls);
        QCOMPARE(tabs.tabText(tabs.currentIndex()), tab);
        QCOMPARE(frame->APNL_5Cpt->text(), list);
        QCOMPARE(frame->ASG_Tp->ColCount(), cols);
        // The column titles stand in the last fixed row. With the two header rows of the
        // reputation screen that is row 1, otherwise row 0.
        QCOMPARE(frame->ASG_Tp->Cell(cols - 1, frame->ASG_Tp->FixedRows() - 1),
                 QStringLiteral("FID"));
        const bool noPreset = mt == core::mtReputation || mt == core::mtAmount;
        // Not every screen has a start date, hence the null check. Where it is preset, it must be
        // the account's current day rather than the date of the machine running the test.
        if (frame->ADT_S && !noPreset && mt != core::mtCmmdtCongruent)
            QCOMPARE(frame->ADT_S->date(), workspace::TFFBaseGrid::AccountToday());
        if (mt == core::mtCustServiceAss) {
            // Switching the type rebuilds the grid: this screen opens with 8 columns and gets a
            // ninth, and the label beside the filter changes with it.
            frame->ACB_Type->setCurrentIndex(1);
            QCOMPARE(frame->ASG_Tp->ColCount(), 9);
            QCOMPARE(frame->ALB_Supp->text(), QStringLiteral("商品"));
        }
        if (mt == core::mtReputation)
            QCOMPARE(frame->ASG_Tp->FixedRows(), 2);
        // The entry for all circles plus the two of the demo shop make three.
        if (mt == core::mtCirclesCmmdt)
            QVERIFY(frame->ACB_Crl->count() >= 3);
    }

private:
    // Adds a contact row the way a user does, through the "add" link of row 1, and returns its
    // index so the caller need not assume where the new row ends up.
    static int AddLinkedRowForTest(TFCustEdit& dlg) {
        dlg.ASG_1AnchorClick(1, TFCustEdit::cLink, QStringLiteral("add"));
        return dlg.ASG_1->LastDataRow();
    }
};

QTEST_MAIN(TestPartners)
#include "tst_partners.moc"
