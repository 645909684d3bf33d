/*
 * Fills a new purchase order from rows that another screen hands over. ReadHandOver picks the
 * pre-fill by the type word; the pre-fill collects the distinct commodity ids, reads those
 * commodities in one call and merges the handed quantities into the records that come back. The
 * merged array is kept in OdreData, and FillLinesFromOdreData turns each entry into one grid line
 * and notes the row in it. The rest of the screen comes from the shared order body.
 */
#include "TFFOdres.h"

#include "core/gateway/UDataServer.h"
#include "core/gateway/UServiceOps.h"
#include "core/login/TUserConfig.h"
#include "core/util/MessageSink.h"
#include "core/util/SessionHost.h"
#include "core/util/TMenuType.h"
#include "core/util/UColumnDef.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "core/util/UUnits.h"
#include "masterdata/TFBasicin.h"
#include "masterdata/TFCustEdit.h"
#include "wire/Json.h"
#include "workspace/UPrintGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>

namespace trade {

using workspace::LineText;

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
double Num(const QString& s) {
    return core::TextToDouble(s);
}

} // namespace

TFFOdres::TFFOdres(QWidget* parent) : TFFOrderEntry(parent, false) {
    setObjectName(QStringLiteral("TFFOdres"));
}

// The rows sit two levels deep: the hand-over's Data member is an object whose own Data member is
// the array. True means the type is known, even when the pre-fill found no rows and left the grid
// alone.
bool TFFOdres::ReadHandOver(const QString& type, const Json& param) {
    if (type == QLatin1String("sell"))
        PrefillSell(param.value("Data", Json()));
    else if (type == QLatin1String("auto"))
        PrefillAuto(param.value("Data", Json()));
    else
        return false;
    return true;
}

// Back to null, which FillLinesFromOdreData takes as nothing to fill.
void TFFOdres::DropSources() {
    OdreData = Json();
}

void TFFOdres::ToStrgUpClick() {
    ConvertClick();
}

// An empty id list, a refused call and an answer that is no array all give null, so callers need
// just one is_array test. Without ids the service is not called.
Json TFFOdres::ReadCommodities(const QStringList& ids) {
    std::string text;
    if (ids.isEmpty() ||
        !core::GetCmmdrTtlDataByIds(ids.join(QLatin1Char(',')).toStdString(), text))
        return Json();
    const Json a = wire::ParseLenient(text).value;
    return a.is_array() ? a : Json();
}

// Merges all handed sales-order lines of one commodity into one purchase line. The lines follow
// the order of the commodity records, not of the handed rows, and a commodity missing from those
// records gets no line.
void TFFOdres::PrefillSell(const Json& data) {
    const Json rows = data.value("Data", Json());
    if (!rows.is_array())
        return;
    QStringList ids;
    for (const Json& r : rows)
        if (const QString id = LineText(r, "oe_CmmdtID"); !id.isEmpty() && !ids.contains(id))
            ids << id;
    Json cm = ReadCommodities(ids);
    if (!cm.is_array())
        return;
    for (Json& c : cm) {
        const QString cid = LineText(c, "c_ID");
        const QString units = LineText(c, "c_Units");
        QStringList oeIds, oIds, unitsSeen;
        double baseQty = 0, sameUnitQty = 0, amount = 0;
        QString toType;
        for (const Json& r : rows) {
            if (LineText(r, "oe_CmmdtID") != cid)
                continue;
            if (!oeIds.contains(LineText(r, "oe_ID")))
                oeIds << LineText(r, "oe_ID");
            if (!oIds.contains(LineText(r, "o_ID")))
                oIds << LineText(r, "o_ID");
            const QString unit = LineText(r, "oe_Unit");
            if (!unitsSeen.contains(unit))
                unitsSeen << unit;
            const double q = Num(LineText(r, "InputSl"));
            // Quantities in different units are added in the base unit.
            baseQty += core::MulUnitRate(unit, units, q);
            sameUnitQty += q;
            // Money needs no unit conversion, so amounts add up whatever the units are.
            amount += Num(LineText(r, "InputJE"));
            // The last matching row decides the type.
            toType = LineText(r, "oe_ToType");
        }
        // One common unit is kept with its plain sum: 2 and 3 boxes give 5 boxes. Mixed units fall
        // back to the base unit: with 12 pieces to a box, 2 boxes and 5 pieces give 29 pieces.
        const bool oneUnit = unitsSeen.size() <= 1;
        // Comma-joined, so one purchase line can name several source lines and orders.
        c["oe_ID"] = oeIds.join(QLatin1Char(',')).toStdString();
        c["o_ID"] = oIds.join(QLatin1Char(',')).toStdString();
        c["oe_Unit"] = (oneUnit ? unitsSeen.value(0) : core::GetBaseUnit(units)).toStdString();
        c["InputSl"] = oneUnit ? sameUnitQty : baseQty;
        c["InputJE"] = amount;
        c["oe_ToType"] = toType.toStdString();
        c["Deptcd"] = LineText(c, "c_dDepot").toStdString();
    }
    OdreData = cm;
    FillLinesFromOdreData();
}

// Unlike the sales pre-fill nothing is added up: one row per commodity is expected, and a later
// row with the same c_ID replaces the earlier one.
void TFFOdres::PrefillAuto(const Json& data) {
    const Json rows = data.value("Data", Json());
    if (!rows.is_array())
        return;
    QStringList ids;
    for (const Json& r : rows)
        if (const QString id = LineText(r, "c_ID"); !id.isEmpty() && !ids.contains(id))
            ids << id;
    Json cm = ReadCommodities(ids);
    if (!cm.is_array())
        return;
    for (Json& c : cm) {
        // Zeros first, so that a record without a matching row still has both numbers.
        c["InputSl"] = 0;
        c["InputJE"] = 0;
        for (const Json& r : rows) {
            if (LineText(r, "c_ID") != LineText(c, "c_ID"))
                continue;
            c["oe_ID"] = "";
            c["o_ID"] = "";
            // The commodity's own c_enUnt goes first; the row's unit is only the fallback.
            QString unit = LineText(c, "c_enUnt");
            if (unit.isEmpty())
                unit = LineText(r, "c_Unit");
            c["oe_Unit"] = unit.toStdString();
            // OderQty is divided by the rate of the chosen unit: 24 pieces at 12 to a box become 2
            // boxes.
            c["InputSl"] =
                core::DivUnitRate(unit, LineText(c, "c_Units"), Num(LineText(r, "OderQty")));
            // The empty type makes FillLinesFromOdreData leave Sell_OEID blank.
            c["oe_ToType"] = "";
            QString dep = LineText(r, "Deptcd");
            c["Deptcd"] = (dep.isEmpty() ? LineText(c, "c_dDepot") : dep).toStdString();
        }
    }
    OdreData = cm;
    FillLinesFromOdreData();
}

// Replaces the grid's lines with OdreData. A null or empty array returns before the grid is
// cleared.
void TFFOdres::FillLinesFromOdreData() {
    if (!OdreData.is_array() || OdreData.empty())
        return;
    // Only the first entry sets the warehouse box of the head.
    if (const QString d = LineText(OdreData[0], "Deptcd"); !d.isEmpty())
        core::ComboSelectValue(ACB_Depot, d);
    {
        // With its signals blocked the box cannot run the handlers tied to it, so qIsIO is set by
        // hand here.
        const QSignalBlocker b(ACHK_IsIO);
        ACHK_IsIO->setChecked(true);
        qIsIO = false;
    }
    // Nothing may return between here and EndUpdate, or the update stays open.
    ASG_M->BeginUpdate();
    ClearGridRows();
    int row = FirstLine();
    for (Json& c : OdreData) {
        while (row > LastLine())
            AddGridRow();
        auto set = [&](const char* f, const QString& v) { SetCells(QString::fromUtf8(f), row, v); };
        // The unit price is derived from these two: amount 10 over quantity 4 gives 2.5. A
        // quantity of zero writes 0 instead of dividing.
        const double sl = Num(LineText(c, "InputSl")), je = Num(LineText(c, "InputJE"));
        ASG_M->SetCell(0, row, QString::number(row - FirstLine() + 1));
        set("操作", workspace::LineGrid::LinksHtml(false));
        set("商品名称", workspace::StoredLineName(c));
        set("规格型号", LineText(c, "c_spec"));
        set("保质期", LineText(c, "c_Shel"));
        set("仓库", getDepotTxt(ACB_Depot, LineText(c, "c_dDepot")));
        set("数量", core::FloatToTextMax(4, sl));
        set("单位", LineText(c, "oe_Unit"));
        set("单价", sl == 0 ? QStringLiteral("0") : core::FloatToTextMaxBlank(2, je / sl));
        set("金额", core::FloatToTextMaxBlank(2, je));
        set("isUnt", LineText(c, "c_isUnt"));
        set("isShel", QStringLiteral("0"));
        set("isPrp", LineText(c, "c_isPrp"));
        set("isIMEI", QStringLiteral("0"));
        set("prpValues", LineText(c, "c_prpValues"));
        set("dDepot", LineText(c, "c_dDepot"));
        set("Units", LineText(c, "c_Units"));
        set("UnitsB", LineText(c, "c_UnitsB"));
        set("enUnt", LineText(c, "c_enUnt"));
        set("C_ID", LineText(c, "c_ID"));
        set("Sell_OID", LineText(c, "o_ID"));
        set("Sell_OEID", LineText(c, "oe_ToType").isEmpty() ? QString() : LineText(c, "oe_ID"));
        // c refers into OdreData, so the row number stays with the source entry.
        c["ARow"] = row;
        ++row;
    }
    // When the entries used up the last line, one more is added to leave an empty line below them.
    if (row > LastLine())
        AddGridRow();
    ASG_M->EndUpdate();
    UpdateGridHideCol();
    SumGridCol();
}

} // namespace trade
