/*
 * Reads suppliers from the first sheet and customers from the second into one JSON record per
 * accepted row, with messages for what was refused or assumed. Read clears the earlier result and
 * runs ReadSheet on both, which share the set of names taken so far. Records go to "data_1" or
 * "data_2" in qDataJson, while their categories and circles are gathered beside them. nameExists
 * and accountStart are used during reading and must be set before it. AddSummaries counts the
 * finished lists and therefore comes last.
 */
#include "CustImportRules.h"

#include "wire/TextRules.h"

#include "core/util/UPublicFun.h"

namespace masterdata {

using platform::workbook::Workbook;

QString CustImportReader::TableName(int sheet) {
    return sheet == 0 ? QStringLiteral("表一（供应商）") : QStringLiteral("表二（客户）");
}

bool CustImportReader::IsTemplate(const Workbook& book) {
    return book.SheetCount() == 2 && book.Text(0, 0, 0) == QLatin1String(kMark);
}

// Creates both arrays anew, so ReadSheet has a list to append to and AddSummaries can take the
// size of an empty one. nameExists and accountStart are left as they are.
void CustImportReader::Clear() {
    qDataJson = Json{{"data_1", Json::array()}, {"data_2", Json::array()}};
    qMess.clear();
    qType.clear();
    qCircles.clear();
    qCNM.clear();
    names_.clear();
    iErrNum = 0;
}

void CustImportReader::AddMessage(const QString& table, const QString& text, int row, int type) {
    AddImportMessage(qMess, iErrNum, table, text, row, type);
}

void CustImportReader::Read(const Workbook& book,
                            const std::function<void(int, int, int)>& progress) {
    Clear();
    // names_ is not cleared between the sheets, so a customer with the name of an accepted
    // supplier is refused as a duplicate; the order decides which of the two is kept.
    ReadSheet(book, 0, progress);
    ReadSheet(book, 1, progress);
}

void CustImportReader::ReadSheet(const Workbook& book, int sheet,
                                 const std::function<void(int, int, int)>& progress) {
    const QString table = TableName(sheet);
    const int last = book.LastRow(sheet);
    // Refers to the array inside qDataJson, which must not be replaced while the sheet is being
    // read.
    Json& list = qDataJson[sheet == 0 ? "data_1" : "data_2"];
    const bool cust = sheet == 1;
    // Customers have the price type in G, so every later column is one to the right.
    const int k = cust ? 1 : 0;
    auto text = [&](int col, int row) {
        return core::DropSpecialChars(book.Text(sheet, col, row)).trimmed().toStdString();
    };
    // Telephone numbers keep their hyphen ("0571-88886666").
    auto phone = [&](int col, int row) {
        return core::DropSpecialChars(book.Text(sheet, col, row), QLatin1Char('-'))
            .trimmed()
            .toStdString();
    };
    int accepted = 0;
    // Rows count from 0, so data starts at the fourth row, one later than in the commodity
    // workbook.
    for (int row = 3; row <= last; ++row) {
        if (progress)
            progress(sheet, row, last);
        const QString name = core::DropSpecialChars(book.Text(sheet, 2, row)).trimmed();
        // The name alone decides: a row with other cells filled but no name ends the sheet too,
        // and that row itself is not in the count of skipped ones.
        if (name.isEmpty()) {
            // Reading ends here; say so when filled rows follow instead of dropping them silently.
            const int skipped = FilledRowsAfter(book, sheet, row, last);
            if (skipped > 0)
                AddMessage(table, RowsAfterBlankText(skipped), row, 1);
            break;
        }
        // Checked before anything else in the row, so a duplicate gets this message alone, even
        // when its amounts are unreadable too.
        if (names_.contains(name) || (nameExists && nameExists(name))) {
            AddMessage(table,
                       QStringLiteral("“") + name + QStringLiteral("”客户名称已存在，不能重复！"),
                       row, 3);
            continue;
        }
        Json d = Json::object();
        d.get_ref<Json::object_t&>().reserve(22); // every key below
        d["CU_ID"] = "";
        d["CU_Account"] = "";
        d["CU_Code"] = text(1, row);
        d["CU_Name"] = name.toStdString();
        d["CU_Py"] = text(3, row);
        d["CU_Type"] = text(4, row);
        d["CU_Group"] = text(5, row);
        d["CU_PriceType"] = cust ? text(6, row) : std::string();
        d["CU_IsCust"] = cust ? "1" : "0";
        d["CU_IsSupp"] = cust ? "0" : "1";
        d["CU_CnttTelA"] = phone(6 + k, row);
        d["CU_WX"] = text(7 + k, row);
        d["CU_Cntt"] = text(8 + k, row);
        d["CU_BZ"] = text(9 + k, row);
        d["CU_Address"] = text(10 + k, row);
        d["CU_OpBnk"] = text(11 + k, row);
        d["CU_AccNum"] = text(12 + k, row);
        d["CU_Dutynum"] = text(13 + k, row);
        d["CU_Taxrate"] = text(14 + k, row);
        // Opening balance: booked whenever an amount is given; on the row's date when it has
        // one, else on the account's start; a supplier's as payable (2), a customer's as
        // receivable (1), as the partner editor books them.
        // Amounts are read as people write them; a cell that is no amount is an error, not 0.
        QStringList errors;
        // Adds to errors instead of returning at once, so that two bad amounts in a row appear in
        // one message.
        auto amount = [&](int col, const QString& title) {
            const QString raw = book.Text(sheet, col, row);
            std::string plain;
            if (!wire::ReadAmountText(raw.toStdString(), &plain))
                errors << QStringLiteral("%1“%2”不是有效的金额").arg(title, raw);
            return QString::fromStdString(plain).toDouble();
        };
        const double advance =
            amount(16 + k, cust ? QStringLiteral("期初预收") : QStringLiteral("期初预付"));
        const double balance =
            amount(17 + k, cust ? QStringLiteral("期初应收") : QStringLiteral("期初应付"));
        if (!errors.isEmpty()) {
            AddMessage(table, errors.join(QStringLiteral("；")), row, 3);
            continue;
        }
        // A negative amount counts as given. With both amounts at 0 the date cell is not looked
        // at, and the record gets CU_qcSF 0 without a date or amounts.
        if (advance != 0 || balance != 0) {
            // Without either date the service books on the account's start itself.
            const auto date = book.Date(sheet, 15 + k, row);
            // A missing or unreadable date costs only a warning, and the row is still taken. When
            // accountStart is not valid either, CU_Checkout becomes an empty text.
            const QDate on = date ? *date : accountStart;
            if (!date)
                AddMessage(table,
                           book.Text(sheet, 15 + k, row).trimmed().isEmpty()
                               ? QStringLiteral("期初余额没有填写期初日期，按账套启用日期记账")
                               : QStringLiteral("期初日期“%1”不是有效的日期，按账套启用日期记账")
                                     .arg(book.Text(sheet, 15 + k, row)),
                           row, 1);
            d["CU_qcSF"] = cust ? 1 : 2;
            d["CU_Checkout"] =
                on.isValid() ? on.toString(QStringLiteral("yyyy-MM-dd")).toStdString() : "";
            d["CU_qcPay"] = core::FloatToTextFixed(2, advance).toStdString();
            d["CU_qcPre"] = core::FloatToTextFixed(2, balance).toStdString();
        } else {
            d["CU_qcSF"] = 0;
        }
        Json lxfs = Json::array();
        // Two pairs of contact method and number, in columns 18 to 21 for suppliers and 19 to 22
        // for customers. A pair with only one half filled is left out without a message.
        for (int c : {18 + k, 20 + k}) {
            const std::string method = text(c, row), number = phone(c + 1, row);
            if (!method.empty() && !number.empty())
                lxfs.push_back({{"CU_LXFS", method}, {"CU_HM", number}, {"CU_BZ", ""}});
        }
        // Both texts are copied out before d is moved into the list below; afterwards d no longer
        // holds them.
        const QString type = QString::fromStdString(d["CU_Type"].get<std::string>());
        const QString circle = QString::fromStdString(d["CU_Group"].get<std::string>());
        list.push_back({{"data", std::move(d)}, {"lxfs", std::move(lxfs)}});
        ++accepted;
        // Only accepted rows get this far, so a category or circle that occurs in refused rows
        // alone is not listed.
        if (!circle.isEmpty() && !qCircles.contains(circle))
            qCircles << circle;
        if (!type.isEmpty() && !qType.contains(type))
            qType << type;
        qCNM << name;
        // Entered last, so a row refused for its amounts leaves its name free for a corrected row
        // further down.
        names_.insert(name);
    }
    AddMessage(table, AcceptedRowsText(accepted), -1, 2);
}

// The supplier and customer lines appear even with 0 rows, those for categories and circles only
// when there are some. Needs the arrays made by Clear, so Read has to come first.
void CustImportReader::AddSummaries() {
    auto rows = [](size_t n) { return AcceptedRowsText(qsizetype(n)); };
    auto count = [](int n) { return ItemCountText(n); };
    AddMessage(QStringLiteral("导入的供应商"), rows(qDataJson["data_1"].size()), -1, 0);
    AddMessage(QStringLiteral("导入的客户"), rows(qDataJson["data_2"].size()), -1, 0);
    if (!qType.isEmpty())
        AddMessage(QStringLiteral("导入的类别"), count(int(qType.size())), -1, 0);
    if (!qCircles.isEmpty())
        AddMessage(QStringLiteral("导入的圈子"), count(int(qCircles.size())), -1, 0);
}

} // namespace masterdata
