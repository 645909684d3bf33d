/*
 * Shows the notices a service returns as a JSON array, using the same drawing routine for opening,
 * searching and marking as read. ACreate lets the base class set up first, then presets the dates,
 * builds the columns and loads the list. Each later service call hands its reply to FillGrid,
 * which replaces the rows shown, and a failed call leaves them alone. The columns kept in
 * dataCol_H have to exist before rows are drawn, because reply members are placed by column name.
 */
#include "UMessBrowser.h"

#include <core/gateway/UDataServer.h>
#include <core/util/SessionHost.h>
#include <core/util/UJsonFun.h>
#include <core/util/UPublicFun.h>

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace workspace {

TFFMessBrowser::TFFMessBrowser(QWidget* parent) : TFFBaseGrid(parent) {
    CAL_4->setText(QStringLiteral("历史通知"));
    // The anchor "1" is the value GridCaptionAnchorClick tests for, so the two must change
    // together.
    APNL_5Cpt->setText(QStringLiteral("通知列表     <a href=\"1\">全部标记为“已读”状态</a>"));
    QHBoxLayout* bar = FilterLayout();
    auto* dateLabel = new QLabel(QStringLiteral("日期"), APNL_4);
    ADT_S = new QDateEdit(APNL_4);
    ADT_S->setObjectName(QStringLiteral("ADT_S"));
    ADT_S->setCalendarPopup(true);
    ADT_S->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dateLabel->setBuddy(ADT_S);
    auto* toLabel = new QLabel(QStringLiteral("至"), APNL_4);
    ADT_E = new QDateEdit(APNL_4);
    ADT_E->setObjectName(QStringLiteral("ADT_E"));
    ADT_E->setCalendarPopup(true);
    ADT_E->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    // The end date is optional: while its box is unticked, FilterText sends an empty eDate.
    core::ShowDateEditCheckBox(ADT_E, false);
    toLabel->setBuddy(ADT_E);
    ATB_DateType = new QToolButton(APNL_4);
    ATB_DateType->setObjectName(QStringLiteral("ATB_DateType"));
    ATB_DateType->setText(QStringLiteral("本日"));
    BindDatePresets(ATB_DateType, ADT_S, ADT_E);
    auto* typeLabel = new QLabel(QStringLiteral("类别"), APNL_4);
    ACB_Type = new QComboBox(APNL_4);
    ACB_Type->setObjectName(QStringLiteral("ACB_Type"));
    // The order is part of the query: FilterText sends the index minus one, so the first entry
    // gives -1 and the others give the codes TypeText decodes.
    ACB_Type->addItems({"全部", "提示", "提醒", "通知", "消息"});
    typeLabel->setBuddy(ACB_Type);
    ATB_btn2 = new QToolButton(APNL_4);
    ATB_btn2->setObjectName(QStringLiteral("ATB_btn2"));
    ATB_btn2->setText(QStringLiteral("查询"));
    connect(ATB_btn2, &QToolButton::clicked, this, &TFFMessBrowser::ATB_btn2Click);
    for (QWidget* w : std::initializer_list<QWidget*>{dateLabel, ADT_S, toLabel, ADT_E,
                                                      ATB_DateType, typeLabel, ACB_Type, ATB_btn2})
        bar->addWidget(w);
    bar->addStretch();
    BindInput(ADT_S);
    BindInput(ADT_E);
    BindInput(ACB_Type);
}

void TFFMessBrowser::BuildLayout() {
    dataCol_H = Json::object();
    Json cols = Json::array();
    // Column "A" has no counterpart in the reply; FillGrid writes the row number there by
    // position.
    core::AddColumnDef(&cols, "A", "序", "center", 0, 30);
    core::AddColumnDef(&cols, "M_MessType", "类别", "center", 1, 60);
    core::AddColumnDef(&cols, "M_MessCpt", "通知项目", "left", 2, 280);
    core::AddColumnDef(&cols, "M_Date", "时间", "left", 3, 160);
    core::AddColumnDef(&cols, "M_MessTxt", "内容", "left", 4, 400);
    core::AddColumnDef(&cols, "M_Read", "状态", "left", 5, 50);
    core::AddColumnDef(&cols, "M_ID", "M_ID", "left", 6, 0, true);
    dataCol_H["ColH"] = cols;
    GridHeadCpt_N(0);
}

void TFFMessBrowser::ACreate(const QString& sJson) {
    TFFBaseGrid::ACreate(sJson);
    LeftMenuImgIdx = 0;
    const QDate today = AccountToday();
    ADT_S->setDate(today);
    ADT_E->setDate(today);
    // The end date shows today but starts unticked, so a first search has a start date only.
    core::SetDateEditChecked(ADT_E, false);
    BuildLayout();
    AReadData(QString());
}

// The opening load sends an empty request, not the filter, so the preset dates take effect only
// when the user searches.
void TFFMessBrowser::AReadData(const QString&) {
    std::string answer;
    if (core::CallService("Home_mode/getMenuMessArrStr", "", answer, true, true))
        FillGrid(QString::fromStdString(answer));
}

bool TFFMessBrowser::AClose() {
    TFFBaseGrid::AClose();
    return true;
}

QString TFFMessBrowser::FilterText() const {
    const bool endSet = core::DateEditChecked(ADT_E);
    core::Json f = {
        {"sDate", ADT_S->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString()},
        {"eDate", endSet ? ADT_E->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString()
                         : std::string()},
        {"tblType", ACB_Type->currentIndex() - 1}};
    return QString::fromStdString(f.dump());
}

void TFFMessBrowser::ATB_btn2Click() {
    if (!dataCol_H.is_object() || !dataCol_H.contains("ColH"))
        BuildLayout();
    std::string answer;
    if (core::CallService("Home_mode/getMenuMessArrStr", FilterText().toStdString(), answer, true,
                          true))
        FillGrid(QString::fromStdString(answer));
}

void TFFMessBrowser::GridCaptionAnchorClick(const QString& href) {
    if (href == QLatin1String("1"))
        MarkAllRead();
}

// The list and the session copy change only after the service has accepted the request, so a
// failure leaves both as they were.
void TFFMessBrowser::MarkAllRead() {
    std::string answer;
    if (!core::CallService("Home_mode/setMenuMessArrStr", "", answer, true, true))
        return;
    FillGrid(QString::fromStdString(answer));
    // The tool menu's notice list reads the refreshed list from the session.
    core::SessionHost().SetUserDataStr("S", "MESSTip", answer);
}

// Maps a numeric code to its name: "1" gives "提醒". Text that is no number, or a number outside 0
// to 6, is shown as formatted cell text instead.
QString TFFMessBrowser::TypeText(const QString& code) {
    static const QStringList kTypes = {"提示", "提醒", "通知", "消息", "基础", "技巧", "资料"};
    bool ok = false;
    const int n = code.toInt(&ok);
    return ok && n >= 0 && n < kTypes.size() ? kTypes[n] : core::FormatCellText(code);
}

void TFFMessBrowser::FillGrid(const QString& answer) {
    core::Json rows;
    // An unreadable reply, one that is no array and an empty array all end the same way: the grid
    // is redrawn without rows.
    const bool any = core::ParseJsonArray(answer, rows) && rows.is_array() && !rows.empty();
    ASG_Tp->BeginUpdate();
    DataRowsBuilder grid = NewDataRows();
    int n = 0;
    for (const core::Json& e : any ? rows : core::Json::array()) {
        grid.NewRow();
        grid.Set(0, QString::number(++n));
        if (e.is_object())
            for (auto it = e.begin(); it != e.end(); ++it)
                grid.Set(QString::fromStdString(it.key()),
                         core::FormatCellText(core::JsonText(it.value())));
        // This must follow the copy loop, which has just written the raw codes into the same
        // cells; done earlier, the names would be overwritten.
        grid.Set(QStringLiteral("M_MessType"),
                 TypeText(core::JsonMemberText(e, QStringLiteral("M_MessType"))));
        // Only "1" counts as read; any other value shows as unread.
        grid.Set(QStringLiteral("M_Read"),
                 core::JsonMemberText(e, QStringLiteral("M_Read")) == QLatin1String("1")
                     ? QStringLiteral("已读")
                     : QStringLiteral("未读"));
    }
    ShowDataRows(grid);
    ASG_Tp->EndUpdate();
    SetGridPageAll(1, 1);
    setStateTxt(QStringLiteral("消息"));
}

} // namespace workspace
