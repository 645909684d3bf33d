#include "CmmdtImportRules.h"

#include "core/util/UPublicFun.h"
#include "core/util/UUnits.h"

namespace masterdata {

using platform::workbook::Workbook;

namespace {

constexpr int kMaxUnits = 5; // the base unit and up to four auxiliary units
// Keys of an accepted row, reserved up front: a grown object wastes a third of its room,
// which over tens of thousands of rows is the largest part of an import's memory.
constexpr size_t kRowKeys = 42;

std::string U8(const QString& s) {
    return s.toStdString();
}

QString RemoveBlanks(QString s) {
    s.replace(QChar(0xFF0C), QLatin1Char(','));
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (!c.isSpace() && c != QChar(0x3000))
            out += c;
    return out;
}

void AddUnique(QStringList& list, const QString& value) {
    if (!value.isEmpty() && !list.contains(value))
        list << value;
}

} // namespace

UnitsCell ReadUnitsCell(const QString& rawCell, bool keepAsciiComma, const QStringList& oldUnits) {
    UnitsCell u;
    u.asciiCommaDropped = !keepAsciiComma && rawCell.contains(QLatin1Char(','));
    const QString cleaned =
        RemoveBlanks(core::DropSpecialChars(rawCell, keepAsciiComma ? QLatin1Char(',') : QChar()));
    if (cleaned.isEmpty()) {
        u.c_isUnt = QStringLiteral("0");
        return u;
    }
    if (!cleaned.contains(QLatin1Char(','))) {
        u.c_isUnt = QStringLiteral("0");
        u.c_Units = u.c_UnitsBase = u.c_enUnt = u.c_outUnt = cleaned;
        return u;
    }
    const QStringList pieces = cleaned.split(QLatin1Char(','), Qt::SkipEmptyParts);
    QStringList taken;
    for (const QString& p : pieces) {
        if (taken.contains(p))
            continue;
        if (taken.size() >= kMaxUnits)
            break;
        taken << p;
    }
    if (taken.size() == 1) {
        u.c_isUnt = QStringLiteral("0");
        u.c_Units = u.c_UnitsBase = u.c_enUnt = u.c_outUnt = taken[0];
        return u;
    }
    QStringList aux;
    for (int i = 1; i < taken.size(); ++i)
        aux << QStringLiteral("1:") + taken[i];
    u.c_UnitsBase = taken[0];
    u.c_Units = taken[0] + QLatin1Char('(') + aux.join(QLatin1Char(';')) + QLatin1Char(')');
    QStringList b;
    for (int i = 0; i < taken.size(); ++i)
        b << QStringLiteral("100");
    u.c_UnitsB = b.join(QLatin1Char(','));
    const QString last = pieces.isEmpty() ? QString() : pieces.last();
    u.c_enUnt = taken.contains(last) ? last : QString();
    u.c_outUnt = taken[0];
    u.c_isUnt = QStringLiteral("1");
    // An existing set with the same names in the same order brings its real factors.
    for (const QString& old : oldUnits) {
        if (core::GetUnitNames(old) == taken) {
            u.c_Units = old;
            break;
        }
    }
    return u;
}

PropertyCells ReadPropertyCells(const QString (&names)[3], const QString (&values)[3]) {
    PropertyCells p;
    QStringList counted, lists;
    for (int i = 0; i < 3; ++i) {
        const QString name = core::DropSpecialChars(names[i]);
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
        core::CrossJoinLists(lists, QStringLiteral("/"));
        p.c_prpList = lists[0];
    }
    return p;
}

QString CmmdtImportReader::TableName(int sheet) {
    static const char* names[] = {"表一（主商品列表）", "表二（保质期商品）", "表三（序列号商品）",
                                  "表四（多属性商品）"};
    return sheet >= 0 && sheet < 4 ? QString::fromUtf8(names[sheet]) : QString();
}

bool CmmdtImportReader::IsTemplate(const Workbook& book) {
    return book.SheetCount() == 4 && book.Text(0, 0, 0) == QLatin1String(kMark);
}

void CmmdtImportReader::Clear() {
    qDataJson = Json{{"data_1", Json::array()},
                     {"data_2", Json::array()},
                     {"data_3", Json::array()},
                     {"data_4", Json::array()}};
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
    qMess.push_back({table, text, row, type});
    if (type == 3)
        ++iErrNum;
}

int CmmdtImportReader::AcceptedRows() const {
    int n = 0;
    for (const char* k : {"data_1", "data_2", "data_3", "data_4"})
        n += int(qDataJson[k].size());
    return n;
}

void CmmdtImportReader::Read(const Workbook& book,
                             const std::function<void(int, int, int)>& progress) {
    Clear();
    for (int s = 0; s < 4; ++s)
        ReadSheet(book, s, progress);
}

void CmmdtImportReader::ReadSheet(const Workbook& book, int sheet,
                                  const std::function<void(int, int, int)>& progress) {
    const QString table = TableName(sheet);
    const int last = book.LastRow(sheet);
    Json& list = qDataJson[sheet == 0   ? "data_1"
                           : sheet == 1 ? "data_2"
                           : sheet == 2 ? "data_3"
                                        : "data_4"];
    int accepted = 0;
    auto cell = [&](int col, int row) { return book.Text(sheet, col, row); };
    auto clean = [&](int col, int row) { return core::DropSpecialChars(cell(col, row)); };
    // Prices start at column 11 (sheets 1, 3), 13 (sheet 2) or 17 (sheet 4).
    const int priceCol = sheet == 1 ? 13 : sheet == 3 ? 17 : 11;
    for (int row = 2; row <= last; ++row) {
        if (progress)
            progress(sheet, row, last);
        const QString name = clean(2, row);
        const QString rawUnits = cell(9, row);
        const UnitsCell units = ReadUnitsCell(rawUnits, sheet == 3, oldUnits);
        int shel = 0, reShel = 0;
        PropertyCells props;
        if (sheet == 1) {
            shel = core::TextToInt(cell(11, row));
            reShel = core::TextToInt(cell(12, row));
        } else if (sheet == 3) {
            const QString n[3] = {cell(11, row), cell(13, row), cell(15, row)};
            const QString v[3] = {cell(12, row), cell(14, row), cell(16, row)};
            props = ReadPropertyCells(n, v);
        }

        bool blank = name.isEmpty() && units.c_Units.isEmpty();
        if (sheet == 1)
            blank = blank && shel == 0 && reShel == 0;
        if (sheet == 3)
            blank = blank && props.c_prpList.isEmpty();
        if (blank) {
            // Reading ends here; say so when filled rows follow instead of dropping them silently.
            int skipped = 0;
            for (int r = row + 1; r <= last; ++r)
                for (int c = 0; c <= 22; ++c)
                    if (!cell(c, r).trimmed().isEmpty()) {
                        ++skipped;
                        break;
                    }
            if (skipped > 0)
                AddMessage(table,
                           QStringLiteral("空行，其后的%1行数据未读取（请删除空行后重新导入）")
                               .arg(skipped),
                           row, 1);
            break;
        }

        const QString code = clean(1, row);
        Json o = Json::object();
        o.get_ref<Json::object_t&>().reserve(kRowKeys);
        o["c_Code"] = U8(code);
        o["c_MCode"] = U8(code);
        o["c_PCode"] = U8(code);
        o["c_Name"] = U8(name);
        o["c_Py"] = U8(clean(3, row));
        o["c_QRcode"] = U8(clean(4, row));
        const QString brand = clean(5, row);
        o["c_Brand"] = U8(brand);
        o["c_spec"] = U8(clean(6, row));
        const QString type = clean(7, row);
        o["c_Type"] = U8(type);
        const QString depot = clean(8, row);
        o["c_dDepot"] = U8(depot);
        o["c_isUnt"] = U8(units.c_isUnt);
        o["c_UnitsBase"] = U8(units.c_UnitsBase);
        o["c_Units"] = U8(units.c_Units);
        o["c_UnitsB"] = U8(units.c_UnitsB);
        o["c_enUnt"] = U8(units.c_enUnt);
        o["c_outUnt"] = U8(units.c_outUnt);
        const QString rawTag = cell(10, row);
        const QString tag = core::DropSpecialChars(rawTag);
        o["c_Tag"] = U8(tag);
        static const char* priceKeys[] = {"c_Price",    "c_wPrice",  "c_vipPrice",
                                          "c_lowPrice", "c_npPrice", "c_openPrice"};
        for (int i = 0; i < 6; ++i)
            o[priceKeys[i]] = core::TextToDouble(cell(priceCol + i, row));
        o["c_isShel"] = sheet == 1 ? "1" : "0";
        if (sheet == 1) {
            o["c_Shel"] = shel;
            o["c_reShel"] = reShel;
        } else {
            o["c_Shel"] = "0";
            o["c_reShel"] = "0";
        }
        o["c_isIMEI"] = sheet == 2 ? "1" : "0";
        o["c_isPrp"] = sheet == 3 ? "1" : "0";
        o["c_prNm"] = U8(props.c_prNm);
        o["c_prpList"] = U8(props.c_prpList);
        o["c_prpValues"] = U8(props.c_prpList);
        for (const char* k : {"c_PrVal", "c_PrBl", "c_Note", "c_imgUrl"})
            o[k] = "";
        for (const char* k :
             {"c_isReDepot", "c_Cmmn", "c_isDisable", "c_Fre", "c_Open", "c_maxNum", "c_minNum"})
            o[k] = "0";

        QString error;
        if (name.isEmpty())
            error = QStringLiteral("缺少商品名称");
        else if (units.c_Units.isEmpty())
            error = QStringLiteral("缺少商品计量单位");
        else if (sheet == 1 && shel == 0)
            error = QStringLiteral("缺少商品保质期天数");
        else if (sheet == 3 && props.c_prpList.isEmpty())
            error = QStringLiteral("缺少商品属性");
        else if (names_.contains(name) || (nameExists && nameExists(name)))
            error = QStringLiteral("“") + name + QStringLiteral("”商品名称已存在，不能重复！");
        if (!error.isEmpty()) {
            AddMessage(table, error, row, 3);
            continue;
        }
        if (units.asciiCommaDropped)
            AddMessage(
                table,
                QStringLiteral("计量单位“%1”中的英文逗号已忽略，多个单位请用中文逗号“，”分隔")
                    .arg(rawUnits),
                row, 1);
        if (rawTag.contains(QLatin1Char(',')))
            AddMessage(table, QStringLiteral("标签“%1”中的英文逗号已忽略").arg(rawTag), row, 1);

        list.push_back(std::move(o));
        ++accepted;
        AddUnique(qTags, tag);
        if (!type.isEmpty()) {
            bool found = false;
            for (const auto& t : qType)
                found = found || t.cmmdtTypeNm == type;
            if (!found)
                qType.push_back({type, QString(), 0});
        }
        AddUnique(qBrands, brand);
        if (!oldDepots.contains(depot))
            AddUnique(qDepot, depot);
        qCmmNM << name;
        names_.insert(name);
        bool haveUnits = false;
        for (const auto& u : qUnits)
            haveUnits = haveUnits || u.Units == units.c_Units;
        if (!haveUnits)
            qUnits.push_back({units.c_Units, units.c_Units, units.c_UnitsBase, units.c_UnitsB,
                              units.c_isUnt == QLatin1String("1")});
        for (const QString& p : props.properties)
            AddUnique(qCmmPR, p);
    }
    AddMessage(table,
               QStringLiteral("共") + QString::number(accepted) + QStringLiteral("行有效数据"), -1,
               2);
}

void CmmdtImportReader::AddSummaries() {
    auto count = [](int n) {
        return QStringLiteral("共") + QString::number(n) + QStringLiteral("个");
    };
    AddMessage(QStringLiteral("导入的商品"),
               QStringLiteral("共") + QString::number(AcceptedRows()) +
                   QStringLiteral("行有效数据"),
               -1, 0);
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

} // namespace masterdata
