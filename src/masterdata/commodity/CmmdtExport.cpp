/*
 * Writes commodities into an xlsx workbook with four sheets, sorting each record onto one sheet by
 * its flags. ColumnsOf defines a sheet's columns, and titles, cells and widths all follow that one
 * order. On every sheet row 0 holds the sheet's name, row 1 the titles and the data starts at row
 * 2; a sheet without data gets its name alone. Column widths are gathered while the cells are
 * written and applied at the end, before closing the workbook puts the file on disk.
 */
#include "CmmdtExport.h"

#include "core/util/UPublicFun.h"
#include "core/util/UUnits.h"
#include "masterdata/MasterDataCommon.h"

#include <xlsxwriter.h>

#include <vector>

namespace masterdata {

namespace {

struct Column {
    const char* title;
    const char* key;
};

// The first column has no key because the writer fills it with a running number and starts its key
// loop at column 1.
const Column kHead[] = {{"序", ""},
                        {"商品编号", "c_MCode"},
                        {"商品名称", "c_Name"},
                        {"缩写", "c_Py"},
                        {"条码", "c_QRcode"},
                        {"品牌/产地", "c_Brand"},
                        {"规格型号", "c_spec"},
                        {"商品类别", "c_Type"},
                        {"默认仓库", "c_dDepot"},
                        {"计量单位", "c_Units"},
                        {"商品标签", "c_Tag"}};
// These titles all contain 价, and the writer uses that character to decide that a cell is a
// number. A new price column needs it in its title as well.
const Column kPrices[] = {{"零售价", "c_Price"},       {"批发价", "c_wPrice"},
                          {"VIP会员价", "c_vipPrice"}, {"销售最低限价", "c_lowPrice"},
                          {"最新采购价", "c_npPrice"}, {"网上售价", "c_openPrice"}};

// The values index kSheetNames and the per-sheet arrays, so the enum and the names must keep the
// same order.
enum Sheet { sMain, sShel, sImei, sPrp, sCount };
const char* const kSheetNames[] = {"主商品列表", "保质期商品", "序列号商品", "多属性商品"};
const char* const kImportMark = "A1000215";

// Extra columns go between the common head and the prices. This gives 17 columns for the main and
// serial-number sheets, 19 for shelf life and 23 for properties.
std::vector<Column> ColumnsOf(int sheet) {
    std::vector<Column> cols(std::begin(kHead), std::end(kHead));
    if (sheet == sShel) {
        cols.push_back({"保质期天数", "c_Shel"});
        cols.push_back({"提前预警天数", "c_reShel"});
    } else if (sheet == sPrp) {
        // All six columns share the key "prp"; the writer tells them apart by counting them, so
        // names and lists must keep alternating.
        for (const char* c :
             {"属性1名称", "属性1列表", "属性2名称", "属性2列表", "属性3名称", "属性3列表"})
            cols.push_back({c, "prp"});
    }
    cols.insert(cols.end(), std::begin(kPrices), std::end(kPrices));
    return cols;
}

std::string Utf8(const QString& s) {
    return s.toStdString();
}

} // namespace

// Splits combinations into the distinct values of each place, in order of first appearance.
// "Red/S,Red/M,Blue/S" with 2 places gives "Red,Blue" and "S,M". The result has one entry per
// place, empty where no value was found, and parts beyond places are ignored.
QStringList PropertyValueLists(const QString& combinations, int places) {
    std::vector<QStringList> lists(size_t(std::max(0, places)));
    for (const QString& combo : combinations.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        // Empty parts are kept here, so in "/S" the S still counts for the second place.
        const QStringList parts = combo.split(QLatin1Char('/'));
        for (int i = 0; i < places && i < parts.size(); ++i) {
            const QString v = parts[i].trimmed();
            if (!v.isEmpty() && !lists[size_t(i)].contains(v))
                lists[size_t(i)] << v;
        }
    }
    QStringList out;
    for (const QStringList& l : lists)
        out << l.join(QLatin1Char(','));
    return out;
}

bool WriteCommodityWorkbook(const QString& path, const nlohmann::ordered_json& rows,
                            QString* error) {
    const std::string file = path.toLocal8Bit().toStdString();
    lxw_workbook* wb = workbook_new(file.c_str());
    if (!wb) {
        if (error)
            *error = QStringLiteral("该文件正在被使用，不能覆盖！");
        return false;
    }
    lxw_format* title = workbook_add_format(wb);
    format_set_align(title, LXW_ALIGN_CENTER);
    format_set_bold(title);
    lxw_worksheet* sheets[sCount];
    int next[sCount];
    std::vector<std::vector<int>> widths(sCount);
    for (int s = 0; s < sCount; ++s) {
        sheets[s] = workbook_add_worksheet(wb, kSheetNames[s]);
        // Holds the next free row, counted from 0. A value still at 2 means that the sheet has no
        // data yet, which is tested twice below.
        next[s] = 2;
        const auto cols = ColumnsOf(s);
        widths[size_t(s)].assign(cols.size(), 4);
    }
    // The column titles go in with the first commodity of a sheet.
    auto start = [&](int s) {
        const auto cols = ColumnsOf(s);
        for (size_t c = 0; c < cols.size(); ++c) {
            worksheet_write_string(sheets[s], 1, lxw_col_t(c), cols[c].title, nullptr);
            // Two width units are reckoned per character, so the four characters of 商品编号 ask for
            // 8, and the final padding makes it 10.
            widths[size_t(s)][c] = std::max<int>(widths[size_t(s)][c],
                                                 int(QString::fromUtf8(cols[c].title).size()) * 2);
        }
    };
    if (rows.is_array())
        for (const auto& r : rows) {
            if (!r.is_object())
                continue;
            // The first matching flag wins: properties, then serial number, then shelf life. A
            // commodity with several flags therefore appears once, on the sheet tested first.
            const int s = JField(r, "c_isPrp") == QLatin1String("1")    ? sPrp
                          : JField(r, "c_isIMEI") == QLatin1String("1") ? sImei
                          : JField(r, "c_isShel") == QLatin1String("1") ? sShel
                                                                        : sMain;
            const auto cols = ColumnsOf(s);
            if (next[s] == 2)
                start(s);
            const lxw_row_t row = lxw_row_t(next[s]++);
            // Row 2 gets number 1, so the numbering restarts on each sheet. Records that are not
            // objects use up no number.
            worksheet_write_number(sheets[s], row, 0, double(row - 1), nullptr);
            QStringList names, lists;
            if (s == sPrp) {
                QString nm = JField(r, "c_prNm");
                nm.replace(QLatin1Char(','), QLatin1Char('/'));
                names = nm.split(QLatin1Char('/'), Qt::SkipEmptyParts);
                lists = PropertyValueLists(JField(r, "c_prpValues"), 3);
            }
            int prp = 0;
            for (size_t c = 1; c < cols.size(); ++c) {
                QString v;
                const std::string key = cols[c].key;
                if (key == "prp") {
                    // With prp counting from 0 to 5, even values take a name and odd ones a value
                    // list: 2 is the second name, 3 the second list. lists.value gives an empty
                    // text beyond the end.
                    const int place = prp / 2;
                    v = prp % 2 == 0 ? (place < names.size() ? names[place].trimmed() : QString())
                                     : lists.value(place);
                    ++prp;
                } else {
                    v = JField(r, key.c_str());
                    // Written so that the import reads them back unchanged: the unit set with its
                    // factors, tags as separate values.
                    if (key == "c_Tag")
                        v = v.split(QLatin1Char(','), Qt::SkipEmptyParts).join(QChar(0xFF0C));
                }
                if (v.isEmpty())
                    continue;
                // Price text that is not a number is written as 0, while an empty price was
                // skipped above and stays blank. Everything else goes in as text, so a code such
                // as 00123 keeps its zeros.
                if (QString::fromUtf8(cols[c].title).contains(QStringLiteral("价")))
                    worksheet_write_number(sheets[s], row, lxw_col_t(c),
                                           core::IsNumberText(v) ? core::TextToDouble(v) : 0,
                                           nullptr);
                else
                    worksheet_write_string(sheets[s], row, lxw_col_t(c), Utf8(v).c_str(), nullptr);
                widths[size_t(s)][c] =
                    std::min(60, std::max<int>(widths[size_t(s)][c], int(v.size()) * 2));
            }
        }
    for (int s = 0; s < sCount; ++s) {
        const auto cols = ColumnsOf(s);
        // The first sheet carries the import template's mark in A1, so that the import wizard
        // takes an exported workbook as it is; its name then starts in B1.
        const lxw_col_t first = s == 0 ? 1 : 0;
        if (s == 0)
            worksheet_write_string(sheets[s], 0, 0, kImportMark, nullptr);
        if (next[s] == 2) {
            // No commodity on this sheet: only its name.
            worksheet_write_string(sheets[s], 0, first, kSheetNames[s], nullptr);
            continue;
        }
        // The name spans the title columns, which on the first sheet means B1 to Q1.
        worksheet_merge_range(sheets[s], 0, first, 0, lxw_col_t(cols.size() - 1), kSheetNames[s],
                              title);
        for (size_t c = 0; c < cols.size(); ++c)
            worksheet_set_column(sheets[s], lxw_col_t(c), lxw_col_t(c), widths[size_t(s)][c] + 2,
                                 nullptr);
    }
    // The library writes the file only here, so a target that cannot be written shows up as an
    // error at this point. The call also frees the workbook with its sheets and formats.
    const lxw_error e = workbook_close(wb);
    if (e != LXW_NO_ERROR) {
        if (error)
            *error = QStringLiteral("该文件正在被使用，不能覆盖！");
        return false;
    }
    return true;
}

} // namespace masterdata
