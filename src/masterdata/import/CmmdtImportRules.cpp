/*
 * Turns the four sheets of a commodity workbook into accepted rows, report messages and side
 * lists, and writes these as upload JSON. Read clears the earlier result and passes the sheets to
 * ReadSheet, which builds a row's fields, checks them and commits the row only when it has no
 * error. Accepted rows also fill the lists of categories, brands, tags, warehouses, properties and
 * unit sets. PayloadText and PayloadParts join rows and lists through WriteRows and ListsText. The
 * reference lists must be set before Read, and changes to the texts in qUnits belong between
 * reading and writing.
 */
#include "CmmdtImportRules.h"

#include "core/util/UPublicFun.h"
#include "core/util/UUnits.h"
#include "wire/TextRules.h"

#include <algorithm>

namespace masterdata {

using platform::workbook::Workbook;

namespace {

constexpr int kMaxUnits = 5; // the base unit and up to four auxiliary units

// A whole number of days; a cell that is not one is an error, not 0.
int WholeCell(const QString& raw, const QString& title, QStringList& errors) {
    const QString t = raw.trimmed();
    std::string plain;
    // An empty cell is 0 without an error; whether a missing value matters is decided in
    // ReadSheet.
    if (t.isEmpty())
        return 0;
    // ReadAmountText reads amounts, so a decimal point or a minus sign has to be ruled out here.
    // The limit of six characters keeps the result at 999999 or below, which toInt can hold:
    // "1234567" is refused.
    if (!wire::ReadAmountText(t.toStdString(), &plain) || plain.find('.') != std::string::npos ||
        plain.find('-') != std::string::npos || plain.size() > 6) {
        errors << QStringLiteral("%1“%2”不是有效的整数").arg(title, raw);
        return 0;
    }
    return QString::fromStdString(plain).toInt();
}

// Turns the full-width comma into the ASCII one, so that later code splits on a single separator,
// and drops white space inside the text as well as around it: "瓶， 箱" becomes "瓶,箱".
QString RemoveBlanks(QString s) {
    s.replace(QChar(0xFF0C), QLatin1Char(','));
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (!c.isSpace() && c != QChar(0x3000))
            out += c;
    return out;
}

// Keeps the order of first appearance and ignores empty text, so optional cells can be passed
// without a check.
void AddUnique(QStringList& list, const QString& value) {
    if (!value.isEmpty() && !list.contains(value))
        list << value;
}

// Counts what a writer would append, so the payload text is allocated once at its full size.
struct SizeCounter {
    size_t n = 0;
    // These two calls exist in std::string with the same meaning, so one template serves both the
    // counting and the writing pass.
    void push_back(char) { ++n; }
    void append(const char*, size_t k) { n += k; }
};

template <class Out> void Raw(Out& out, std::string_view s) {
    out.append(s.data(), s.size());
}

// The UTF-8 bytes need a variable of their own, because the view handed to WriteString only points
// into them.
template <class Out> void Str(Out& out, const QString& s) {
    const QByteArray u8 = s.toUtf8();
    ImportRows::WriteString(out, std::string_view(u8.constData(), size_t(u8.size())));
}

} // namespace

// Handles four forms: an empty cell, a set written with its factors, a single name, and a
// comma-separated list whose first name is the base unit. c_isUnt is "1" for several units and "0"
// otherwise; an empty c_Units tells ReadSheet that the cell held no unit.
UnitsCell ReadUnitsCell(const QString& rawCell, bool keepAsciiComma, const QStringList& oldUnits) {
    UnitsCell u;
    // Tested on the raw text, because the cleaning below takes the comma away.
    u.asciiCommaDropped = !keepAsciiComma && rawCell.contains(QLatin1Char(','));
    // The order matters: special characters go first, while full-width commas still differ from
    // ASCII ones. Without keepAsciiComma, "a,b，c" becomes "ab,c", two units; converting first
    // would make the two kinds of comma alike.
    const QString cleaned =
        RemoveBlanks(core::DropSpecialChars(rawCell, keepAsciiComma ? QLatin1Char(',') : QChar()));
    if (cleaned.isEmpty()) {
        u.c_isUnt = QStringLiteral("0");
        return u;
    }
    if (!cleaned.contains(QLatin1Char(',')) && cleaned.contains(QLatin1Char('('))) {
        // A unit set written out whole ("瓶(24:箱)", as the export writes it) keeps its factors.
        const int open = int(cleaned.indexOf(QLatin1Char('(')));
        // For "瓶(24:箱)" the bracket is at 1, so the names start with 瓶 and the text between the
        // brackets, "24:箱", is the only entry. Its colon is at 2, which gives the factor 24 and
        // the name 箱.
        QStringList names{cleaned.left(open)};
        bool ok = cleaned.endsWith(QLatin1Char(')')) && open > 0;
        const QStringList entries =
            cleaned.mid(open + 1, cleaned.size() - open - 2).split(QLatin1Char(';'));
        // One bad entry spoils the whole set: each needs a factor above 1 and a name that is
        // neither empty nor used before. ok comes first in the chain, so after a failure the
        // remaining checks are skipped.
        for (const QString& e : entries) {
            const int colon = int(e.indexOf(QLatin1Char(':')));
            std::string factor;
            ok = ok && colon > 0 && wire::ReadAmountText(e.left(colon).toStdString(), &factor) &&
                 !factor.empty() && QString::fromStdString(factor).toDouble() > 1 &&
                 !names.contains(e.mid(colon + 1)) && !e.mid(colon + 1).isEmpty();
            names << e.mid(colon + 1);
        }
        // A set that fails here is not reported at once. It falls through to the next branch,
        // where the whole text counts as one unit, and ReadSheet then checks the names in it.
        if (ok && names.size() >= 2 && names.size() <= kMaxUnits) {
            u.c_isUnt = QStringLiteral("1");
            u.c_Units = cleaned;
            u.c_UnitsBase = u.c_outUnt = names.first();
            u.c_enUnt = names.last();
            QStringList b;
            for (int i = 0; i < names.size(); ++i)
                b << QStringLiteral("100");
            u.c_UnitsB = b.join(QLatin1Char(','));
            return u;
        }
    }
    if (!cleaned.contains(QLatin1Char(','))) {
        u.c_isUnt = QStringLiteral("0");
        u.c_Units = u.c_UnitsBase = u.c_enUnt = u.c_outUnt = cleaned;
        return u;
    }
    const QStringList pieces = cleaned.split(QLatin1Char(','), Qt::SkipEmptyParts);
    QStringList taken;
    // Repeated names are skipped and names after the fifth are ignored, both without a message:
    // "瓶,箱,瓶" leaves 瓶 and 箱.
    for (const QString& p : pieces) {
        if (taken.contains(p))
            continue;
        if (taken.size() >= kMaxUnits)
            break;
        taken << p;
    }
    // Several pieces can shrink to one name, as "瓶,瓶" does; that is a single unit and gets no
    // brackets.
    if (taken.size() == 1) {
        u.c_isUnt = QStringLiteral("0");
        u.c_Units = u.c_UnitsBase = u.c_enUnt = u.c_outUnt = taken[0];
        return u;
    }
    // The list form has no factors, so each auxiliary unit gets 1 for now: "瓶,盒,箱" becomes
    // "瓶(1:盒;1:箱)", with "100,100,100" in c_UnitsB, one entry for each name.
    QStringList aux;
    for (int i = 1; i < taken.size(); ++i)
        aux << QStringLiteral("1:") + taken[i];
    u.c_UnitsBase = taken[0];
    u.c_Units = taken[0] + QLatin1Char('(') + aux.join(QLatin1Char(';')) + QLatin1Char(')');
    QStringList b;
    for (int i = 0; i < taken.size(); ++i)
        b << QStringLiteral("100");
    u.c_UnitsB = b.join(QLatin1Char(','));
    // Takes the last name as written, not the last one kept. "瓶,箱,瓶" therefore gives 瓶, and when
    // the last name was cut off by the limit of five, c_enUnt stays empty.
    const QString last = pieces.isEmpty() ? QString() : pieces.last();
    u.c_enUnt = taken.contains(last) ? last : QString();
    u.c_outUnt = taken[0];
    u.c_isUnt = QStringLiteral("1");
    // An existing set with the same names in the same order brings its real factors.
    for (const QString& old : oldUnits) {
        // The first match wins. With "瓶(24:箱)" among the old sets, a cell "瓶，箱" gets that text in
        // place of "瓶(1:箱)"; the same names in another order do not match.
        if (core::GetUnitNames(old) == taken) {
            u.c_Units = old;
            break;
        }
    }
    return u;
}

// A pair counts only when both its name and its values are filled; half a pair is left out without
// a message. The result keeps the names joined with "/", the value combinations in c_prpList, and
// each pair by itself in properties for the checks and for qCmmPR.
PropertyCells ReadPropertyCells(const QString (&names)[3], const QString (&values)[3]) {
    PropertyCells p;
    QStringList counted, lists;
    for (int i = 0; i < 3; ++i) {
        const QString name = core::DropSpecialChars(names[i]);
        // The ASCII comma is kept here and the full-width one is converted to it, so both separate
        // values on this sheet.
        const QString vals = RemoveBlanks(core::DropSpecialChars(values[i], QLatin1Char(',')));
        if (name.isEmpty() || vals.isEmpty())
            continue;
        counted << name;
        lists << vals;
        p.properties << name + QLatin1Char(':') + vals;
    }
    // Counted names only, so a missing first property never leaves a leading "/".
    p.c_prNm = counted.join(QLatin1Char('/'));
    if (lists.size() == 1) {
        p.c_prpList = lists[0];
    } else if (lists.size() > 1) {
        // The joined combinations are read back from the first list. A single property skips this
        // step, since its values already are the variants.
        core::CrossJoinLists(lists, QStringLiteral("/"));
        p.c_prpList = lists[0];
    }
    return p;
}

void AddImportMessage(std::vector<ImportMessage>& messages, int& errors, const QString& table,
                      const QString& text, int row, int type) {
    // Only type 3 raises the error count; warnings, sheet totals and summaries leave it alone.
    messages.push_back({table, text, row, type});
    if (type == 3)
        ++errors;
}

// Counts rows, not cells: the first filled cell settles a row and ends the inner loop. Blank rows
// in between do not stop the count, and text of spaces alone is not filled.
int FilledRowsAfter(const Workbook& book, int sheet, int row, int last) {
    int filled = 0;
    for (int r = row + 1; r <= last; ++r)
        for (int c = 0; c <= 22; ++c)
            if (!book.Text(sheet, c, r).trimmed().isEmpty()) {
                ++filled;
                break;
            }
    return filled;
}

QString RowsAfterBlankText(int skipped) {
    return QStringLiteral("空行，其后的%1行数据未读取（请删除空行后重新导入）").arg(skipped);
}

QString AcceptedRowsText(qsizetype rows) {
    return QStringLiteral("共") + QString::number(rows) + QStringLiteral("行有效数据");
}

QString ItemCountText(qsizetype items) {
    return QStringLiteral("共") + QString::number(items) + QStringLiteral("个");
}

QString CmmdtImportReader::TableName(int sheet) {
    static const char* names[] = {"表一（主商品列表）", "表二（保质期商品）", "表三（序列号商品）",
                                  "表四（多属性商品）"};
    return sheet >= 0 && sheet < 4 ? QString::fromUtf8(names[sheet]) : QString();
}

bool CmmdtImportReader::IsTemplate(const Workbook& book) {
    return book.SheetCount() == 4 && book.Text(0, 0, 0) == QLatin1String(kMark);
}

// Empties the results only; oldUnits, oldDepots and nameExists stay for the next Read. names_ has
// to go too, or reading the same workbook again would refuse every name accepted before as a
// duplicate.
void CmmdtImportReader::Clear() {
    for (ImportRows& rows : qDataJson)
        rows.clear();
    qMess.clear();
    qType.clear();
    qBrands.clear();
    qTags.clear();
    qCmmPR.clear();
    qDepot.clear();
    qCmmNM.clear();
    qUnits.clear();
    names_.clear();
    iErrNum = 0;
}

void CmmdtImportReader::AddMessage(const QString& table, const QString& text, int row, int type) {
    AddImportMessage(qMess, iErrNum, table, text, row, type);
}

int CmmdtImportReader::AcceptedRows() const {
    int n = 0;
    for (const ImportRows& rows : qDataJson)
        n += int(rows.size());
    return n;
}

void CmmdtImportReader::Read(const Workbook& book,
                             const std::function<void(int, int, int)>& progress) {
    Clear();
    for (int s = 0; s < 4; ++s)
        ReadSheet(book, s, progress);
}

// Goes through one sheet until a blank row or the last row. Fields are staged in the builder first
// and all errors of a row are collected; one error keeps the row out of qDataJson, the side lists
// and names_.
void CmmdtImportReader::ReadSheet(const Workbook& book, int sheet,
                                  const std::function<void(int, int, int)>& progress) {
    const QString table = TableName(sheet);
    const int last = book.LastRow(sheet);
    ImportRows::Builder builder(qDataJson[size_t(sheet)]);
    int accepted = 0;
    auto cell = [&](int col, int row) { return book.Text(sheet, col, row); };
    auto clean = [&](int col, int row) { return core::DropSpecialChars(cell(col, row)); };
    // Prices start at column 11 (sheets 1, 3), 13 (sheet 2) or 17 (sheet 4).
    const int priceCol = sheet == 1 ? 13 : sheet == 3 ? 17 : 11;
    // Rows count from 0 as well, so reading starts at the third row of the sheet.
    for (int row = 2; row <= last; ++row) {
        if (progress)
            progress(sheet, row, last);
        const QString name = clean(2, row).trimmed();
        const QString rawUnits = cell(9, row);
        const UnitsCell units = ReadUnitsCell(rawUnits, sheet == 3, oldUnits);
        int shel = 0, reShel = 0;
        PropertyCells props;
        QStringList numberErrors;
        if (sheet == 1) {
            shel = WholeCell(cell(11, row), QStringLiteral("保质期天数"), numberErrors);
            reShel = WholeCell(cell(12, row), QStringLiteral("提前预警天数"), numberErrors);
        } else if (sheet == 3) {
            const QString n[3] = {cell(11, row), cell(13, row), cell(15, row)};
            const QString v[3] = {cell(12, row), cell(14, row), cell(16, row)};
            props = ReadPropertyCells(n, v);
        }

        // Only the name, the unit and the sheet's special columns decide this. A row with just a
        // code or a price is blank and ends the sheet, while a row with a unit but no name goes on
        // to be reported as an error.
        bool blank = name.isEmpty() && units.c_Units.isEmpty();
        if (sheet == 1)
            blank = blank && shel == 0 && reShel == 0;
        if (sheet == 3)
            blank = blank && props.c_prpList.isEmpty();
        if (blank) {
            // Reading ends here; say so when filled rows follow instead of dropping them silently.
            const int skipped = FilledRowsAfter(book, sheet, row, last);
            if (skipped > 0)
                AddMessage(table, RowsAfterBlankText(skipped), row, 1);
            break;
        }

        const QString code = clean(1, row).trimmed();
        ImportRows::Builder& o = builder;
        // A refused row leaves the loop body without Commit, so the fields it staged must be
        // dropped before the next row begins.
        o.Discard();
        o.Text("c_Code", code);
        o.Text("c_MCode", code);
        o.Text("c_PCode", code);
        o.Text("c_Name", name);
        o.Text("c_Py", clean(3, row));
        o.Text("c_QRcode", clean(4, row));
        const QString brand = clean(5, row);
        o.Text("c_Brand", brand);
        o.Text("c_spec", clean(6, row));
        const QString type = clean(7, row);
        o.Text("c_Type", type);
        const QString depot = clean(8, row);
        o.Text("c_dDepot", depot);
        o.Text("c_isUnt", units.c_isUnt);
        o.Text("c_UnitsBase", units.c_UnitsBase);
        o.Text("c_Units", units.c_Units);
        o.Text("c_UnitsB", units.c_UnitsB);
        o.Text("c_enUnt", units.c_enUnt);
        o.Text("c_outUnt", units.c_outUnt);
        // Several tags are separated by full-width commas ("热销，新品"), as the export writes
        // them.
        const QString rawTag = cell(10, row);
        // Repeated tags in one cell are kept once, and an empty piece between two commas adds
        // nothing. The accepted row's tags go from here into qTags.
        QStringList tags;
        for (const QString& t : rawTag.split(QChar(0xFF0C)))
            if (const QString c = core::DropSpecialChars(t).trimmed(); !c.isEmpty())
                AddUnique(tags, c);
        o.Text("c_Tag", tags.join(QLatin1Char(',')));
        static const char* priceKeys[] = {"c_Price",    "c_wPrice",  "c_vipPrice",
                                          "c_lowPrice", "c_npPrice", "c_openPrice"};
        static const char* priceTitles[] = {"零售价",       "批发价",     "VIP会员价",
                                            "销售最低限价", "最新采购价", "网上售价"};
        for (int i = 0; i < 6; ++i) {
            const QString raw = cell(priceCol + i, row);
            std::string plain;
            // A price that cannot be read does not end the loop, so the report names every bad
            // price of the row at once. The number staged here does not get through, because the
            // error stops the row before Commit.
            if (!wire::ReadAmountText(raw.toStdString(), &plain))
                numberErrors << QStringLiteral("%1“%2”不是有效的金额")
                                    .arg(QString::fromUtf8(priceTitles[i]), raw);
            o.Number(priceKeys[i], QString::fromStdString(plain).toDouble());
        }
        o.Text("c_isShel", sheet == 1 ? "1" : "0");
        if (sheet == 1) {
            // These two keys are numbers on this sheet and texts on the others. Each sheet has its
            // own ImportRows, so a key keeps one kind within it, and WriteRows goes by that kind
            // to decide on quotes.
            o.Number("c_Shel", shel);
            o.Number("c_reShel", reShel);
        } else {
            o.Text("c_Shel", "0");
            o.Text("c_reShel", "0");
        }
        o.Text("c_isIMEI", sheet == 2 ? "1" : "0");
        o.Text("c_isPrp", sheet == 3 ? "1" : "0");
        o.Text("c_prNm", props.c_prNm);
        o.Text("c_prpList", props.c_prpList);
        // The same list under a second key; WriteRows splits this one into the variants.
        o.Text("c_prpValues", props.c_prpList);
        for (const char* k : {"c_PrVal", "c_PrBl", "c_Note", "c_imgUrl"})
            o.Text(k, "");
        for (const char* k :
             {"c_isReDepot", "c_Cmmn", "c_isDisable", "c_Fre", "c_Open", "c_maxNum", "c_minNum"})
            o.Text(k, "0");

        // The service's own rules, so that no row approved here is refused at the end.
        QStringList errors;
        // The wire rules answer with an empty text when all is well. Other answers are gathered,
        // so that one message can tell everything that is wrong with the row.
        auto rule = [&](const std::string& e) {
            if (!e.empty())
                errors << QString::fromStdString(e);
        };
        if (name.isEmpty())
            errors << QStringLiteral("缺少商品名称");
        else
            rule(wire::CommodityNameError(name.toStdString()));
        // The code is optional, so an empty one is not put to the rule.
        if (!code.isEmpty() && !wire::CommodityCodeError(code.toStdString()).empty())
            errors << QStringLiteral("商品编号“%1”不正确：").arg(code) +
                          QString::fromStdString(wire::CommodityCodeError(code.toStdString()));
        if (units.c_Units.isEmpty())
            errors << QStringLiteral("缺少商品计量单位");
        else
            for (const QString& u : core::GetUnitNames(units.c_Units))
                rule(wire::UnitNameError(u.toStdString()));
        // An unreadable day count also arrives as 0 but already has its own message in
        // numberErrors; calling it missing as well would mislead.
        if (sheet == 1 && shel == 0 && numberErrors.isEmpty())
            errors << QStringLiteral("缺少商品保质期天数");
        if (sheet == 3 && props.c_prpList.isEmpty())
            errors << QStringLiteral("缺少商品属性");
        // Splits "颜色:红,白" into 颜色, 红 and 白 and checks each by itself. section from 1 keeps
        // everything after the first colon, so a further colon stays in the value and reaches the
        // rule.
        for (const QString& p : props.properties)
            for (const QString& t : p.split(QLatin1Char(':')).first().split(QLatin1Char(',')) +
                                        p.section(QLatin1Char(':'), 1).split(QLatin1Char(',')))
                rule(wire::PropertyTextError(t.toStdString()));
        rule(
            wire::FineManagementError(sheet == 2, units.c_isUnt == QLatin1String("1"), sheet == 1));
        errors << numberErrors;
        // names_ spans all four sheets but holds accepted names only. A row refused for another
        // reason does not block a later, correct row with the same name; of two good rows the
        // first one wins.
        if (!name.isEmpty() && (names_.contains(name) || (nameExists && nameExists(name))))
            errors << QStringLiteral("“") + name + QStringLiteral("”商品名称已存在，不能重复！");
        // Several units or property values can break the same rule with the same text, which
        // should appear once.
        errors.removeDuplicates();
        if (!errors.isEmpty()) {
            AddMessage(table, errors.join(QStringLiteral("；")), row, 3);
            continue;
        }
        // The comma warnings come after the error check, so they are given only for rows that are
        // really taken.
        if (units.asciiCommaDropped)
            AddMessage(
                table,
                QStringLiteral("计量单位“%1”中的英文逗号已忽略，多个单位请用中文逗号“，”分隔")
                    .arg(rawUnits),
                row, 1);
        if (rawTag.contains(QLatin1Char(',')))
            AddMessage(table, QStringLiteral("标签“%1”中的英文逗号已忽略").arg(rawTag), row, 1);

        // From here on the row counts. The side lists are filled after this point, so a refused
        // row cannot bring in a category, brand or unit set that no accepted row uses.
        o.Commit();
        ++accepted;
        for (const QString& t : tags)
            AddUnique(qTags, t);
        if (!type.isEmpty()) {
            bool found = false;
            for (const auto& t : qType)
                found = found || t.cmmdtTypeNm == type;
            if (!found)
                qType.push_back({type, QString(), 0});
        }
        AddUnique(qBrands, brand);
        // Only warehouses are compared with the existing ones here; brands, tags and properties
        // are listed whether they are known or not.
        if (!oldDepots.contains(depot))
            AddUnique(qDepot, depot);
        qCmmNM << name;
        names_.insert(name);
        bool haveUnits = false;
        // A set is entered once for each distinct text. Units and OldUnits start out equal, and
        // OldUnits is the key by which WriteRows finds the set again after Units has been changed.
        for (const auto& u : qUnits)
            haveUnits = haveUnits || u.Units == units.c_Units;
        if (!haveUnits)
            qUnits.push_back({units.c_Units, units.c_Units, units.c_UnitsBase, units.c_UnitsB,
                              units.c_isUnt == QLatin1String("1")});
        for (const QString& p : props.properties)
            AddUnique(qCmmPR, p);
    }
    // Added even when no row was accepted; row -1 marks a message that belongs to no single row.
    AddMessage(table, AcceptedRowsText(accepted), -1, 2);
}

// Appends to the report from the current lists, so it belongs after Read, and once only: a second
// call would add the same lines again.
void CmmdtImportReader::AddSummaries() {
    auto count = [](int n) { return ItemCountText(n); };
    AddMessage(QStringLiteral("导入的商品"), AcceptedRowsText(AcceptedRows()), -1, 0);
    AddMessage(QStringLiteral("导入的仓库"), count(int(qDepot.size())), -1, 0);
    AddMessage(QStringLiteral("导入的商品类别"), count(int(qType.size())), -1, 0);
    AddMessage(QStringLiteral("导入的商品标签"), count(int(qTags.size())), -1, 0);
    AddMessage(QStringLiteral("导入的商品品牌/产地"), count(int(qBrands.size())), -1, 0);
    int single = 0, multi = 0;
    for (const auto& u : qUnits)
        (u.isUnt ? multi : single)++;
    AddMessage(QStringLiteral("导入的商品计量单位"),
               count(int(qUnits.size())) + QStringLiteral(";其中单单位") + QString::number(single) +
                   QStringLiteral("个；多单位") + QString::number(multi) + QStringLiteral("个"),
               -1, 0);
}

// The lists' object supplies both the remaining keys and the closing brace. This needs a tail that
// starts with "{" and has at least one key, since a comma is already written.
template <class Out> void CmmdtImportReader::WritePayload(Out& out, const std::string& tail) const {
    Raw(out, "{\"cmmdt\":[");
    WriteRows(out, 0, size_t(AcceptedRows()));
    Raw(out, "],");
    Raw(out, std::string_view(tail).substr(1)); // the other keys' object without its "{"
}

// Writes the rows from `from` up to but not including `to`, numbered through all four sheets, with
// commas between them but no brackets. With 3 and 5 rows in the first two sheets, the range 2 to 5
// takes the last row of the first and the first two of the second.
template <class Out> void CmmdtImportReader::WriteRows(Out& out, size_t from, size_t to) const {
    bool firstRow = true;
    size_t global = 0;
    for (const ImportRows& rows : qDataJson) {
        if (global >= to)
            break;
        if (global + rows.size() <= from) {
            global += rows.size();
            continue;
        }
        const auto& keys = rows.Keys();
        const int kPy = rows.KeyIndex("c_Py"), kIsUnt = rows.KeyIndex("c_isUnt"),
                  kUnits = rows.KeyIndex("c_Units"), kIsPrp = rows.KeyIndex("c_isPrp"),
                  kPrpValues = rows.KeyIndex("c_prpValues"), kQR = rows.KeyIndex("c_QRcode");
        const int kPrices[3] = {rows.KeyIndex("c_Price"), rows.KeyIndex("c_wPrice"),
                                rows.KeyIndex("c_vipPrice")};
        auto value = [&](size_t r, int k) {
            const std::string_view v = rows.Value(r, k);
            if (keys[size_t(k)].kind == ImportRows::Kind::Text)
                ImportRows::WriteString(out, v);
            else
                Raw(out, v);
        };
        // The rows carry neither "c_ID" nor "p_prpValues": both follow the row's own keys.
        const size_t first = from > global ? from - global : 0;
        // The check at the top of the loop guarantees global < to, so this unsigned difference
        // cannot wrap; first has its own guard for the same reason.
        const size_t last = std::min(rows.size(), to - global);
        global += rows.size();
        for (size_t r = first; r < last; ++r) {
            Raw(out, firstRow ? "{" : ",{");
            firstRow = false;
            const QString* placed = nullptr; // the unit set as the unit page left it
            // The row still holds the text as read, say "瓶(1:箱)". It is looked up in OldUnits, and
            // the set's present text, say "瓶(24:箱)", is written instead. Single units are written
            // from the row itself.
            if (kIsUnt >= 0 && rows.Value(r, kIsUnt) == "1") {
                const QString read = rows.Field(r, "c_Units");
                for (const ImportUnitSet& u : qUnits)
                    if (u.OldUnits == read)
                        placed = &u.Units;
            }
            for (size_t k = 0; k < keys.size(); ++k) {
                if (k > 0)
                    out.push_back(',');
                ImportRows::WriteString(out, keys[k].name);
                out.push_back(':');
                // A missing code is worked out from the name while writing; the stored row stays
                // empty.
                if (int(k) == kPy && rows.Value(r, kPy).empty())
                    Str(out, core::PyCodeOf(rows.Field(r, "c_Name")));
                else if (int(k) == kUnits && placed)
                    Str(out, *placed);
                else
                    value(r, int(k));
            }
            Raw(out, keys.empty() ? "\"c_ID\":\"0\"" : ",\"c_ID\":\"0\"");
            Raw(out, ",\"p_prpValues\":[");
            if (kIsPrp >= 0 && rows.Value(r, kIsPrp) == "1") {
                // One variant for each comma-separated value; an empty one still takes its
                // number, which is its position.
                const std::string_view list = rows.Value(r, kPrpValues);
                bool firstVariant = true;
                // A position within the value list, which hides the row argument of the same name;
                // that one has already gone into first. For "红,,白" the variants get the numbers 1
                // and 3.
                size_t from = 0;
                for (int i = 1;; ++i) {
                    const size_t comma = list.find(',', from);
                    const std::string_view piece = list.substr(
                        from, comma == std::string_view::npos ? list.npos : comma - from);
                    if (!piece.empty()) {
                        Raw(out, firstVariant ? "{" : ",{");
                        firstVariant = false;
                        Raw(out, "\"c_ID\":\"\",\"c_PCode\":");
                        ImportRows::WriteString(out, std::to_string(i));
                        Raw(out, ",\"c_PrVal\":");
                        ImportRows::WriteString(out, piece);
                        Raw(out, ",\"c_PrBl\":\"100\"");
                        static const char* priceKeys[] = {
                            ",\"c_Price\":", ",\"c_wPrice\":", ",\"c_vipPrice\":"};
                        // Each variant repeats the three prices of its row, and below also the
                        // row's c_QRcode.
                        for (int p = 0; p < 3; ++p) {
                            Raw(out, priceKeys[p]);
                            if (kPrices[p] >= 0)
                                value(r, kPrices[p]);
                            else
                                out.push_back('0');
                        }
                        Raw(out, ",\"c_QRcode\":");
                        if (kQR >= 0)
                            value(r, kQR);
                        else
                            Raw(out, "\"\"");
                        Raw(out, ",\"c_IsDell\":\"\",\"c_Fre\":\"0\"}");
                    }
                    if (comma == std::string_view::npos)
                        break;
                    from = comma + 1;
                }
            }
            Raw(out, "]}");
        }
    }
}

// Runs the same writer twice, first to count and then to fill. The count only sets the reserve, so
// the text would still be right if it were off, just with further allocations.
std::string CmmdtImportReader::PayloadText() const {
    const std::string tail = ListsText();
    SizeCounter size;
    WritePayload(size, tail);
    std::string out;
    out.reserve(size.n);
    WritePayload(out, tail);
    return out;
}

// Measures first and writes second, because every part states the total number of parts and that
// is known only once all the cuts are made. The budget covers the rows alone, not the part's
// header or the side lists.
std::vector<std::string> CmmdtImportReader::PayloadParts(size_t budget,
                                                         const std::string& importId) const {
    const size_t total = size_t(AcceptedRows());
    // Where each part ends: rows are added while the part stays within the budget.
    std::vector<size_t> ends;
    size_t partBytes = 0;
    for (size_t r = 0; r < total; ++r) {
        SizeCounter one;
        WriteRows(one, r, r + 1);
        // The extra byte is the comma between rows. With a budget of 100 and rows of 39 bytes, two
        // make 80 and a third would make 120, so five rows give the ends 2, 4 and 5. The test for
        // a started part lets a row larger than the budget through as a part of its own.
        if (partBytes > 0 && partBytes + one.n + 1 > budget) {
            ends.push_back(r);
            partBytes = 0;
        }
        partBytes += one.n + 1;
    }
    // Closes the last part. With no accepted rows this is the only end, so one part with an empty
    // "cmmdt" still carries the lists.
    ends.push_back(total);
    const std::string tail = ListsText();
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t i = 0; i < ends.size(); ++i) {
        std::string out;
        Raw(out, "{\"ImportID\":");
        ImportRows::WriteString(out, importId);
        Raw(out, ",\"Part\":\"" + std::to_string(i + 1) + "\",\"Parts\":\"" +
                     std::to_string(ends.size()) + "\",\"cmmdt\":[");
        WriteRows(out, from, ends[i]);
        Raw(out, "]");
        // The side lists travel once, with the last part.
        if (i + 1 == ends.size()) {
            Raw(out, ",");
            Raw(out, std::string_view(tail).substr(1));
        } else {
            Raw(out, "}");
        }
        parts.push_back(std::move(out));
        from = ends[i];
    }
    return parts;
}

// Both writers cut off the first character and append the rest to their own object, so the result
// has to stay an object that begins with "{" and is never empty.
std::string CmmdtImportReader::ListsText() const {
    // The small lists go through the JSON writer; the rows, by far the largest part, are
    // written straight from their compact form.
    Json rest = Json::object();
    Json types = Json::array();
    for (const ImportCategory& c : qType)
        types.push_back({{"cmmdtTypeNm", c.cmmdtTypeNm.toStdString()},
                         {"parentTypeNm", c.parentTypeNm.toStdString()},
                         {"typeLvl", c.typeLvl}});
    rest["Type"] = std::move(types);
    rest["Brands"] = core::JoinWithComma(qBrands).toStdString();
    rest["Tags"] = core::JoinWithComma(qTags).toStdString();
    rest["CmmPR"] = core::JoinWithComma(qCmmPR).toStdString();
    rest["Depot"] = core::JoinWithComma(qDepot).toStdString();
    Json units = Json::array();
    for (const ImportUnitSet& u : qUnits)
        units.push_back({{"Units", u.Units.toStdString()},
                         {"aUnitBase", u.aUnitBase.toStdString()},
                         {"aUnitB", u.aUnitB.toStdString()},
                         {"isUnt", u.isUnt},
                         {"OldUnits", u.OldUnits.toStdString()}});
    rest["Units"] = std::move(units);
    return wire::DumpCompact(rest);
}

} // namespace masterdata
