// The partner import against the demo shop: a whole import driven through the wizard from the
// partner list, what the cache and the ledger hold afterwards, a refused upload that leaves the
// service as it was, the right checks, the template download and the wizard's navigation.
#include "PickerFixture.h"
#include "core/util/Rights.h"
#include "core/util/UPublicFun.h"
#include "masterdata/TFFCircles.h"
#include "masterdata/import/ImportWizardParts.h"
#include "masterdata/import/TFCustInputStep.h"
#include "platform/QuilloGrid.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QToolButton>

#include <xlsxwriter.h>

using namespace masterdata;

namespace {

// Login hands this date to the session as OR_Date, and wholeImportFromTheList expects opening
// items without a date of their own to be booked on it.
const char* const kAccountStart = "2023-06-01";

// Replaces the session's user data. init() signs in the main user before each test; rightRefused
// switches to the staff user, whose UG_List is an empty array, to run into the right checks.
void Login(bool main) {
    // The password is encoded under the answer key cached at this moment, so it is worked out at
    // each login and not kept as a constant.
    const std::string pass =
        wire::XorHexCodeUtf8("123456", core::CachedAnswerKey().toStdString(), true);
    if (main)
        core::SessionHost().SetUserData(
            {{"S", {{"US_Name", "管理员"}, {"US_PASS", pass}, {"US_IsMain", "1"}, {"US_ID", "1"}}},
             {"M", {{"US_ID", "1"}, {"OR_Date", kAccountStart}}}});
    else // a staff user of the demo shop whose group holds no rights
        core::SessionHost().SetUserData(
            {{"S", {{"US_Name", "小王"}, {"US_PASS", pass}, {"US_IsMain", "0"}, {"UG_List", "[]"}}},
             {"M", {{"US_ID", "1"}, {"OR_Date", kAccountStart}}}});
}

// A partner workbook in the template's layout: two sheets, the mark, three heading rows.
class PartnerBook {
public:
    // sheets must lie between 1 and 3: names and ws_ have three slots, and the mark is written to
    // the first sheet in any case. Two sheets give the template's layout; navigation() passes 3 to
    // get a workbook that the wizard must refuse.
    explicit PartnerBook(const QString& path, int sheets = 2) : path_(path) {
        wb_ = workbook_new(path.toUtf8().constData());
        date_ = workbook_add_format(wb_);
        format_set_num_format(date_, "yyyy-mm-dd");
        const char* names[3] = {"表一（供应商）", "表二（客户）", "其它"};
        for (int s = 0; s < sheets; ++s) {
            ws_[s] = workbook_add_worksheet(wb_, names[s]);
            worksheet_write_string(ws_[s], 1, 2, "名称", nullptr);
        }
        worksheet_write_string(ws_[0], 0, 0, "A1000216", nullptr);
    }
    // Column comes before row here, the reverse of libxlsxwriter's order, and both count from 0.
    // So text(0, 2, 3, ...) fills cell C4 of the first sheet, the first row below the three
    // heading rows. The cell writers return the book so that calls can be chained.
    PartnerBook& text(int sheet, int col, int row, const char* t) {
        worksheet_write_string(ws_[sheet], lxw_row_t(row), lxw_col_t(col), t, nullptr);
        return *this;
    }
    PartnerBook& number(int sheet, int col, int row, double n) {
        worksheet_write_number(ws_[sheet], lxw_row_t(row), lxw_col_t(col), n, nullptr);
        return *this;
    }
    // A workbook stores a date as a serial number; only the cell's number format marks it as a
    // date, which is why date_ is passed along with the value.
    PartnerBook& date(int sheet, int col, int row, int y, int m, int d) {
        lxw_datetime dt = {y, m, d, 0, 0, 0};
        worksheet_write_datetime(ws_[sheet], lxw_row_t(row), lxw_col_t(col), &dt, date_);
        return *this;
    }
    // workbook_close writes the file and frees the workbook together with its sheets and formats.
    // It must therefore be the last call on a book, and it has to come before the wizard reads the
    // path.
    bool close() { return workbook_close(wb_) == LXW_NO_ERROR; }

private:
    QString path_;
    lxw_workbook* wb_;
    // Owned by wb_. Slots beyond the requested number of sheets stay null, so the cell writers may
    // only be given a sheet that was created.
    lxw_worksheet* ws_[3] = {};
    lxw_format* date_;
};

// Reads one row from the client's local cache, not from the service's store. No match gives a null
// Json, which S() turns into an empty string and refusedUploadChangesNothing tests for directly.
core::Json Cached(const char* table, const char* where, const core::Json& args) {
    core::TSQLiteDB db;
    auto r = db.getRow(table, core::SqlFilter(where, args));
    return r ? *r : core::Json();
}

// A null row or an absent key yields an empty string instead of an exception, so a missing partner
// shows up as a failed comparison.
QString S(const core::Json& row, const char* key) {
    return row.is_object() && row.contains(key) ? QString::fromStdString(wire::ValueText(row[key]))
                                                : QString();
}

// Returns the first column of the first row, or -1 when the query fails or gives no row, which
// keeps a broken query apart from a true count of 0. An empty arg binds nothing, so the SQL should
// then hold no placeholder.
long long StoreCount(PickerFixture& pf, const std::string& sql, const std::string& arg = {}) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(pf.fx.store(), sql.c_str(), -1, &st, nullptr);
    if (!arg.empty())
        sqlite3_bind_text(st, 1, arg.c_str(), -1, SQLITE_TRANSIENT);
    long long n = -1;
    if (sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return n;
}

// What the import may change on the service, as one comparable text.
QString StoreState(PickerFixture& pf) {
    // The category list is compared by content, not by count: a new category lengthens the
    // comma-separated value inside this row and adds no row of its own.
    const core::Json basic =
        store::CacheRowsWhere(pf.fx.store(), 1, 1001, "b_Key = ?", {"人脉类别"}, "");
    return QStringLiteral("%1/%2/%3/%4/")
               .arg(store::CacheRowsWhere(pf.fx.store(), 1, 1021, "", {}, "").size())
               .arg(store::CacheRowsWhere(pf.fx.store(), 1, 1025, "", {}, "").size())
               .arg(StoreCount(pf, "SELECT COUNT(*) FROM ledger_open_item WHERE account_id = 1"))
               .arg(StoreCount(pf, "SELECT COUNT(*) FROM operation_log WHERE account_id = 1")) +
           QString::fromStdString(basic.empty() ? std::string() : wire::DumpCompact(basic));
}

// Opening items of a partner: "kind direction amount date" in id order.
QStringList OpenItems(PickerFixture& pf, const QString& partnerId) {
    // The amount is held in ten-thousandths, so a stored 3000000 comes out as 300; the integer
    // division drops any fraction. Ordering by item_id lets tests compare the whole list exactly,
    // and a partner without opening items gives an empty list.
    QStringList out;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(pf.fx.store(),
                       "SELECT kind, direction, amount, doc_date FROM ledger_open_item WHERE "
                       "account_id = 1 AND partner_id = ? AND recode = 0 ORDER BY item_id",
                       -1, &st, nullptr);
    const std::string id = partnerId.toStdString();
    sqlite3_bind_text(st, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW)
        out << QStringLiteral("%1 %2 %3 %4")
                   .arg(
                       QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))))
                   .arg(sqlite3_column_int(st, 1))
                   .arg(sqlite3_column_int64(st, 2) / 10000)
                   .arg(QString::fromUtf8(
                       reinterpret_cast<const char*>(sqlite3_column_text(st, 3))));
    sqlite3_finalize(st);
    return out;
}

// LastDataRow() is itself a data row, hence the <=. Returns -1 when no row shows the name.
int RowOfName(TFFCircles& list, const QString& name) {
    for (int r = list.ASG_Tp->FirstDataRow(); r <= list.ASG_Tp->LastDataRow(); ++r)
        if (list.GetCells(QStringLiteral("CU_Name"), r) == name)
            return r;
    return -1;
}

// Sends a real press and release, so the button's own handlers run as they do for a user and a
// disabled button does not react.
void Click(QPushButton* b) {
    QTest::mouseClick(b, Qt::LeftButton);
}

} // namespace

// The tests write small workbooks into a temporary directory, drive the wizard or call the service
// directly, and then look at both ends: the client's cache through Cached() and the service's
// store through StoreState(), StoreCount() and OpenItems(). What the user would be told or asked
// is collected in pf.messages and pf.asked, and pf.askAnswer sets the reply to questions. Refusal
// tests take StoreState() before and after and require the two texts to be equal.
class TestCustImport : public QObject {
    Q_OBJECT
    PickerFixture pf;
    // Shared by all tests and removed with the object; the tests use different file names so that
    // they don't meet each other's files.
    QTemporaryDir dir;
    // Read when the dialog would open, so a test must set it before it clicks ABT_Open; nextSave
    // works the same way for ABT_Down.
    QString nextOpen; // what the file dialog answers
    QString nextSave;

private slots:
    // Runs once: the service is started a single time and the handler stays installed for all
    // tests. The handler captures this and not the paths, so it sees whatever a test has assigned
    // last.
    void initTestCase() {
        QVERIFY2(pf.start(), qPrintable(pf.fx.service.error()));
        SetImportFileAskHandler([this](QWidget*, bool save, const QString&, const QString&,
                                       const QString&) { return save ? nextSave : nextOpen; });
    }
    // Qt Test calls this before each test function and also before each data row of serviceRules,
    // so no row sees what another one imported. rightRefused relies on pf.messages being empty
    // afterwards, since it compares the whole list.
    void init() {
        pf.reset();
        Login(true);
    }

    void wholeImportFromTheList() {
        const QString path = dir.filePath(QStringLiteral("partners.xlsx"));
        // The two sheets differ in layout: the customer sheet has the price type in column 6,
        // which moves later columns one to the right. The supplier's payable of 300 stands in
        // column 17, the customer's receivable of 120 in column 18 with its advance of 20 in
        // column 17, and contact pairs start at 18 and 19.
        PartnerBook book(path);
        // Suppliers: a dated payable, contacts; a taken number; a name the shop already has.
        book.text(0, 2, 3, "青山五金")
            .text(0, 4, 3, "五金厂")
            .text(0, 5, 3, "本地供应")
            .text(0, 6, 3, "13900001111")
            .date(0, 15, 3, 2024, 5, 6)
            .number(0, 16, 3, 0)
            .number(0, 17, 3, 300)
            .text(0, 18, 3, "电话")
            .text(0, 19, 3, "0571-8888")
            .text(0, 20, 3, "邮箱"); // no number: no contact row
        // A taken number doesn't reject the row: the partner is imported and given another number.
        book.text(0, 1, 4, "GYS002").text(0, 2, 4, "远方建材").text(0, 5, 4, "供货商圈");
        // A taken name does reject the row. Row index 5 is the sixth line of the sheet, which is
        // why the report is expected to say 第6行.
        book.text(0, 2, 5, "张记便利店");
        // A customer: price type, a receivable and an advance without a date, two contacts.
        book.text(1, 1, 3, "KHX01")
            .text(1, 2, 3, "绿叶超市")
            .text(1, 4, 3, "批发客户")
            .text(1, 5, 3, "本地供应")
            .text(1, 6, 3, "批发价")
            .number(1, 17, 3, 20)
            .number(1, 18, 3, 120)
            .text(1, 19, 3, "手机")
            .number(1, 20, 3, 13800138000)
            .text(1, 21, 3, "QQ")
            .text(1, 22, 3, "123456");
        QVERIFY(book.close());
        nextOpen = path;

        TFFCircles list;
        list.ACreate(QString());
        list.show();
        QString report, review;
        bool accepted = false;
        // On failure the QVERIFY and QCOMPARE macros return only from the function they stand in,
        // here the lambda. The results are therefore carried out through report, review and
        // accepted and judged after the dialog has closed.
        auto drive = [&](TFCustInputStep* wiz) {
            QVERIFY(!wiz->btn_Prev->isEnabled());
            Click(wiz->ABT_Open);
            QCOMPARE(wiz->AEDT_File->text(), path);
            Click(wiz->btn_Next);
            QCOMPARE(wiz->Card(), 1);
            report = wiz->AHL_Report->toPlainText();
            Click(wiz->btn_Next); // errors: confirmed
            QCOMPARE(wiz->Card(), 2);
            review = wiz->AHL_Review->toPlainText();
            Click(wiz->btn_Next);
            QCOMPARE(wiz->Card(), 3);
            const core::Json payload = wiz->BuildPayload();
            // Four names are in the workbook; 张记便利店 was dropped when it was read, which leaves two
            // suppliers and one customer.
            QCOMPARE(int(payload["data"].size()), 3);
            // A new partner has no id yet and goes up as 0; the checks further down take the real
            // id from the cache.
            QCOMPARE(S(payload["data"][0]["data"], "CU_ID"), QStringLiteral("0"));
            // Each circle is sent once, in order of first appearance: 本地供应 stands on both sheets
            // but is listed a single time.
            QCOMPARE(S(payload, "Groups"), QStringLiteral("本地供应,供货商圈"));
            QCOMPARE(S(payload, "Types"), QStringLiteral("五金厂,批发客户"));
            Click(wiz->btn_Next);
            accepted = wiz->result() == QDialog::Accepted;
        };
        // Must be set up before the click on ATB_Imp, because that click stays inside the wizard's
        // modal loop until the wizard closes.
        auto seen = testing::OnNextModal([&](QWidget* w) {
            auto* wiz = qobject_cast<TFCustInputStep*>(w);
            if (!wiz)
                return;
            drive(wiz);
            if (wiz->isVisible()) // a failed step must not leave the modal loop running
                wiz->done(QDialog::Rejected);
        });
        // Returns only once the wizard has closed, so everything below looks at a finished import.
        QTest::mouseClick(list.ATB_Imp, Qt::LeftButton);
        QVERIFY(seen->seen);
        QVERIFY2(accepted, qPrintable(pf.messages.join("\n")));
        QVERIFY(pf.asked.contains(QStringLiteral("存在错误记录，是否忽略继续下一步？")));
        QVERIFY(pf.asked.contains(QStringLiteral("确认要执行本次数据导入吗！")));
        for (const char* part :
             {"表一（供应商）[第6行] “张记便利店”客户名称已存在，不能重复！", "共2行有效数据",
              "共1行有效数据", "导入的类别", "导入的圈子", "有1条错误提示，是否继续？",
              "也可以暂时放弃本操作，重新修改后再进行导入往来单位操作！"})
            QVERIFY2(report.contains(QString::fromUtf8(part)), qPrintable(report));
        for (const char* part : {"往来单位类别：", "五金厂", "圈子：", "本地供应", "供货商圈"})
            QVERIFY2(review.contains(QString::fromUtf8(part)), qPrintable(review));

        // The list asked again; the cache was synchronised.
        QVERIFY(RowOfName(list, QStringLiteral("青山五金")) > 0);
        // The partner row stores the circle's id and not its name, so the circle is looked up
        // first to have something to compare CU_Group with.
        const core::Json circle =
            Cached("t_custgroup", "CG_Name = ?", core::Json::array({"本地供应"}));
        QVERIFY(circle.is_object());
        const core::Json supp =
            Cached("t_customer", "CU_Name = ?", core::Json::array({"青山五金"}));
        QCOMPARE(S(supp, "CU_IsSupp"), QStringLiteral("1"));
        QCOMPARE(S(supp, "CU_Type"), QStringLiteral("五金厂"));
        QCOMPARE(S(supp, "CU_Group"), S(circle, "CG_ID"));
        QCOMPARE(S(supp, "CU_Py"), core::PyCodeOf(QStringLiteral("青山五金")));
        // Column 1 was left empty for this supplier, so the number is a generated one.
        QVERIFY(S(supp, "CU_Code").startsWith(QLatin1String("RM")));
        // A telephone number keeps its hyphen.
        QVERIFY(S(supp, "CU_Contacts").contains(QStringLiteral("0571-8888")));
        // The workbook names 邮箱 without a value beside it, and such a half-filled contact must not
        // be kept.
        QVERIFY(!S(supp, "CU_Contacts").contains(QStringLiteral("邮箱")));
        const core::Json far = Cached("t_customer", "CU_Name = ?", core::Json::array({"远方建材"}));
        QVERIFY(S(far, "CU_Code") != QStringLiteral("GYS002")); // taken: numbered anew
        QCOMPARE(S(far, "CU_Group"),
                 S(Cached("t_custgroup", "CG_Name = ?", core::Json::array({"供货商圈"})), "CG_ID"));
        const core::Json cust =
            Cached("t_customer", "CU_Name = ?", core::Json::array({"绿叶超市"}));
        QCOMPARE(S(cust, "CU_IsCust"), QStringLiteral("1"));
        QCOMPARE(S(cust, "CU_Code"), QStringLiteral("KHX01"));
        QCOMPARE(S(cust, "CU_PriceType"), QStringLiteral("批发价"));
        // CU_Contacts is JSON held as text, so it has to be parsed before the contacts can be
        // counted.
        core::Json contacts;
        QVERIFY(core::ParseJsonArray(S(cust, "CU_Contacts"), contacts));
        QCOMPARE(int(contacts.size()), 2);
        // The cell was written as a number, not as text; it has to arrive as plain digits, with no
        // exponent or decimal part.
        QCOMPARE(S(contacts[0], "CU_HM"), QStringLiteral("13800138000"));
        // The value lists arrive with the resynchronisation after the import, which may still run.
        const auto cachedTypes = [&] {
            return S(Cached("basicin", "b_Key = ?", core::Json::array({"人脉类别"})), "b_Value");
        };
        // The lambda reads the cache afresh on each poll, for up to ten seconds, since a single
        // read could come before the resynchronisation has finished.
        QTRY_VERIFY2_WITH_TIMEOUT(cachedTypes().split(',').contains(QStringLiteral("五金厂")),
                                  qPrintable(cachedTypes()), 10000);
        const QString types = cachedTypes();
        // This category was sent in Types as well; it must stand in the merged list exactly once.
        QCOMPARE(types.split(',').count(QStringLiteral("批发客户")), 1);

        // Opening balances: the supplier's as payable on its date, the customer's as
        // receivable (with the advance as a credit) on the account's start.
        QCOMPARE(OpenItems(pf, S(supp, "CU_ID")), QStringList{"payable 1 300 2024-05-06"});
        QCOMPARE(OpenItems(pf, S(cust, "CU_ID")),
                 QStringList({QStringLiteral("receivable 1 120 %1").arg(kAccountStart),
                              QStringLiteral("receivable -1 20 %1").arg(kAccountStart)}));
        // No balance cells were filled for this supplier, so nothing may be booked for it.
        QVERIFY(OpenItems(pf, S(far, "CU_ID")).isEmpty());
        QCOMPARE(StoreCount(pf,
                            "SELECT COUNT(*) FROM operation_log WHERE account_id = 1 AND "
                            "description = ?",
                            "导入人脉“绿叶超市”"),
                 1LL);
    }

    // 坏编号 passes the wizard's own reading, since card 3 is reached; it is the service that turns
    // it down. That makes this a test of the upload being undone as a whole.
    void refusedUploadChangesNothing() {
        // The second partner's number cannot be stored: nothing of the first one is kept
        // either, neither its new circle nor its new category.
        const QString path = dir.filePath(QStringLiteral("bad.xlsx"));
        PartnerBook book(path);
        book.text(0, 2, 3, "好伙伴一").text(0, 4, 3, "新类别X").text(0, 5, 3, "新圈子X");
        // The balance gives the first partner an opening item to book, so the comparison of ledger
        // counts has something to catch.
        book.number(0, 17, 3, 50);
        book.text(0, 1, 4, "坏编号").text(0, 2, 4, "好伙伴二");
        QVERIFY(book.close());
        // Taken before the wizard exists, so it covers whatever the steps up to the upload might
        // write.
        const QString before = StoreState(pf);

        // Shown without a modal loop, so the clicks return and the test can drive the wizard line
        // by line.
        TFCustInputStep wiz;
        wiz.show();
        wiz.AEDT_File->setText(path);
        Click(wiz.btn_Next);
        Click(wiz.btn_Next);
        Click(wiz.btn_Next);
        QCOMPARE(wiz.Card(), 3);
        Click(wiz.btn_Next);
        // A QDialog's result is Rejected from the start, so this only says that it was never
        // accepted; the visibility check next to it shows that it wasn't closed either.
        QCOMPARE(wiz.result(), int(QDialog::Rejected));
        QVERIFY(wiz.isVisible());
        QCOMPARE(wiz.Card(), 3); // stays, may be confirmed again
        QVERIFY(wiz.btn_Next->isEnabled() && wiz.btn_Cancel->isEnabled());
        QVERIFY2(pf.messages.join("\n").contains(
                     QStringLiteral("第2个往来单位“好伙伴二”：编号只能由字母和数字组成")),
                 qPrintable(pf.messages.join("\n")));
        QCOMPARE(StoreState(pf), before);
        // The client's cache must not have taken over the partner that was fine by itself.
        QVERIFY(Cached("t_customer", "CU_Name = ?", core::Json::array({"好伙伴一"})).is_null());
    }

    // These payloads go straight to the service and bypass the wizard, so they can hold what its
    // reading might already stop, such as a name used twice in one upload.
    void serviceRules_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("message"); // "" when it must succeed
        QTest::newRow("nothing") << R"({"data":[],"Groups":"","Types":""})"
                                 << "没有可导入的往来单位数据";
        // The rows with a usable direction have CU_qcSF 1 or 2. Positions in the messages count
        // from 1, so the first entry is 第1个.
        QTest::newRow("bad direction")
            << R"({"data":[{"data":{"CU_Name":"方向错","CU_qcSF":5},"lxfs":[]}]})"
            << "第1个往来单位“方向错”：余额方向不正确！";
        // Neither name is in the shop beforehand; the second entry collides with the first of the
        // same upload, which is why the message points at 第2个.
        QTest::newRow("duplicate name in the upload")
            << R"({"data":[{"data":{"CU_Name":"同名甲"},"lxfs":[]},{"data":{"CU_Name":"同名甲"},"lxfs":[]}]})"
            << "第2个往来单位“同名甲”：名称“同名甲”已存在";
        // In ten-thousandths this amount is about 10^16, which still fits a 64-bit integer, so it
        // takes an explicit range rule to refuse it.
        QTest::newRow("balance out of range")
            << R"({"data":[{"data":{"CU_Name":"巨额","CU_qcSF":1,"CU_Checkout":"2026-01-01","CU_qcPre":"999999999999"},"lxfs":[]}]})"
            << "第1个往来单位“巨额”：期初余额超出范围！";
        // CU_Checkout is left out on purpose to reach the fallback date; the amounts are given as
        // decimal text.
        QTest::newRow("payable without a date")
            << R"({"data":[{"data":{"CU_Name":"无日期供应","CU_IsSupp":"1","CU_qcSF":2,"CU_qcPre":"75.00","CU_qcPay":"0.00"},"lxfs":[]}]})"
            << "";
    }
    void serviceRules() {
        QFETCH(QString, payload);
        QFETCH(QString, message);
        const QString before = StoreState(pf);
        const bool ok = CallImport(payload.toStdString());
        // A filled message marks a row that must be refused, and the store then has to be
        // unchanged. An empty one falls through to the booking checks.
        if (!message.isEmpty()) {
            QVERIFY(!ok);
            QVERIFY2(pf.messages.join("\n").contains(message), qPrintable(pf.messages.join("\n")));
            QCOMPARE(StoreState(pf), before);
            return;
        }
        QVERIFY2(ok, qPrintable(pf.messages.join("\n")));
        // Booked on the account's start, the day the service holds for it.
        const core::Json rows =
            store::CacheRowsWhere(pf.fx.store(), 1, 1021, "CU_Name = ?", {"无日期供应"}, "");
        QCOMPARE(int(rows.size()), 1);
        const QStringList items = OpenItems(pf, S(rows[0], "CU_ID"));
        QCOMPARE(items.size(), 1);
        QVERIFY2(items[0].startsWith(QStringLiteral("payable 1 75 ")), qPrintable(items[0]));
        // The entry reads "kind direction amount date", so section 3, counted from 0, is the date.
        // It is only checked for being a date, since its value comes from the service and not from
        // Login().
        QVERIFY(core::IsDateText(items[0].section(' ', 3)));
    }

    // Checks the refusal at three entry points: opening the wizard, calling the service directly
    // and the list's import handler. The messages are cleared in between because each comparison
    // expects exactly one message.
    void rightRefused() {
        Login(false);
        QVERIFY(!ShowCustInputStepDlg(nullptr));
        QCOMPARE(pf.messages, QStringList{core::NoRightMessage()});
        // The service refuses on its own too.
        pf.messages.clear();
        const QString before = StoreState(pf);
        // Goes past the wizard, so only the service's own check can stop it.
        QVERIFY(!CallImport(R"({"data":[{"data":{"CU_Name":"越权"},"lxfs":[]}]})"));
        QCOMPARE(pf.messages, QStringList{core::NoRightMessage()});
        QCOMPARE(StoreState(pf), before);
        // From the list: nothing opens.
        pf.messages.clear();
        TFFCircles list;
        list.ACreate(QString());
        list.ATB_ImpClick();
        QCOMPARE(pf.messages, QStringList{core::NoRightMessage()});
    }

    void templateDownload() {
        QFile served(QStringLiteral(QUILLO_SOURCE_DIR "/service/data/custtempl.xls"));
        QVERIFY(served.open(QIODevice::ReadOnly));
        // The download is compared byte for byte with the file in the service's source tree, so
        // changing the template needs no change here.
        const QByteArray want = served.readAll();
        TFCustInputStep wiz;
        wiz.show();
        // A name without an extension gets ".xls"; the file lands exactly there.
        nextSave = dir.filePath(QStringLiteral("我的模板"));
        Click(wiz.ABT_Down);
        QFile got(nextSave + QStringLiteral(".xls"));
        QVERIFY(got.open(QIODevice::ReadOnly));
        QCOMPARE(got.readAll(), want);
        got.close();
        // An existing file: kept when the user says no, replaced on yes.
        nextSave = dir.filePath(QStringLiteral("旧文件.xls"));
        QFile old(nextSave);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        // The file is closed after each use: the wizard has to be able to replace it, and opening
        // a QFile that is still open fails.
        old.close();
        pf.askAnswer = false;
        Click(wiz.ABT_Down);
        QCOMPARE(pf.asked.last(), QStringLiteral("文件已经存在，是否覆盖该文件？"));
        // Reading the old content back shows that the refusal came before anything was written to
        // the file.
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
        old.close();
        pf.askAnswer = true;
        Click(wiz.ABT_Down);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), want);
    }

    // One wizard serves the whole test, so each part starts on the card where the previous one
    // ended; moving a part changes what the following ones see.
    void navigation() {
        TFCustInputStep wiz;
        wiz.show();
        QCOMPARE(wiz.windowTitle(), QStringLiteral("往来单位导入"));
        Click(wiz.btn_Next);
        QCOMPARE(pf.messages.last(), QStringLiteral("请先选择文件！"));
        // Not the template: three sheets.
        const QString wrong = dir.filePath(QStringLiteral("wrong.xlsx"));
        // Mark and headings are as in the template; only the third sheet makes this workbook
        // wrong.
        PartnerBook three(wrong, 3);
        QVERIFY(three.close());
        wiz.AEDT_File->setText(wrong);
        Click(wiz.btn_Next);
        QCOMPARE(pf.messages.last(), QStringLiteral("请不要更改模板格式，导入文件出错！"));
        QCOMPARE(wiz.Card(), 0);
        // Not a workbook at all.
        const QString junk = dir.filePath(QStringLiteral("junk.xls"));
        QFile j(junk);
        QVERIFY(j.open(QIODevice::WriteOnly));
        j.write("not a workbook");
        j.close();
        wiz.AEDT_File->setText(junk);
        Click(wiz.btn_Next);
        QCOMPARE(wiz.Card(), 0);

        // Neither categories nor circles: card 1 goes straight to card 3 and back.
        const QString plain = dir.filePath(QStringLiteral("plain.xlsx"));
        PartnerBook book(plain);
        book.text(1, 2, 3, "无类别客户");
        QVERIFY(book.close());
        wiz.AEDT_File->setText(plain);
        Click(wiz.btn_Next);
        QCOMPARE(wiz.Card(), 1);
        QVERIFY(wiz.AHL_Report->toPlainText().contains(QStringLiteral("没问题请点击下一步")));
        Click(wiz.btn_Next);
        QCOMPARE(wiz.Card(), 3);
        QVERIFY(wiz.AStepBar->Step() == 3);
        Click(wiz.btn_Prev);
        // Going back skips card 2 just as going forward did.
        QCOMPARE(wiz.Card(), 1);
        // Back to the start only when confirmed; the lists are emptied.
        pf.askAnswer = false;
        Click(wiz.btn_Prev);
        QCOMPARE(wiz.Card(), 1);
        pf.askAnswer = true;
        Click(wiz.btn_Prev);
        QCOMPARE(wiz.Card(), 0);
        QVERIFY(!wiz.btn_Prev->isEnabled());
        // The accepted rows must be gone, or a second file would be added to those of the first.
        QCOMPARE(wiz.qRead.AcceptedRows(), 0);

        // An empty workbook: the red closing line, and card 1 will not go on.
        const QString empty = dir.filePath(QStringLiteral("empty.xlsx"));
        // The layout is correct and only the data rows are missing, so the file passes the
        // template check and reaches card 1 instead of failing on card 0.
        PartnerBook none(empty);
        QVERIFY(none.close());
        wiz.AEDT_File->setText(empty);
        Click(wiz.btn_Next);
        QVERIFY(wiz.AHL_Report->toPlainText().contains(
            QStringLiteral("没有可导入的往来单位数据，不能继续操作！")));
        Click(wiz.btn_Next);
        QCOMPARE(pf.messages.last(), QStringLiteral("没有可导入的往来单位记录！"));
        QCOMPARE(wiz.Card(), 1);

        // Closing is refused while an upload runs.
        wiz.isClose = true;
        wiz.close();
        QVERIFY(wiz.isVisible());
        // Has to be reset before the cancel click, as the wizard would otherwise go on refusing to
        // close.
        wiz.isClose = false;
        Click(wiz.btn_Cancel);
        QVERIFY(!wiz.isVisible());
    }

private:
    // Returns whether the service accepted the payload. The answer text is dropped, because the
    // tests read the reason for a refusal from pf.messages.
    bool CallImport(const std::string& payload) {
        std::string r;
        return core::CallService("Cust_model/saveCustImputAllData", payload, r, false, false);
    }
};

// Supplies main() with the application object that the widgets need. The moc output is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestCustImport)
#include "tst_cust_import.moc"
