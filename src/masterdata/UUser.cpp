/*
 * Fills a grid with the users the service returns and turns clicks on its row links and tool
 * buttons into service calls or dialogs. ACreate lays down the columns first and then loads the
 * rows, because FillGrid and the row actions find their cells by the fields and positions set
 * there. Locking, password reset and deletion go to the service straight from here, while adding
 * and editing run through ShowUserMDlg. No action patches a row in place: after a change
 * ReadUserList fetches the whole list again.
 */
#include "UUser.h"

#include "TFBasicin.h"
#include "UJrsdGroup.h"
#include "UUserM.h"
#include "core/cache/UCacheSync.h"
#include "core/gateway/UDataServer.h"
#include "core/util/MessageSink.h"
#include "core/util/Rights.h"
#include "core/util/UColumnDef.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "platform/QuilloGrid.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

namespace masterdata {

namespace {

// TFUserM::SaveUser carries the same list as a literal, so a change here has to be made there too.
const QString kUserTables = QStringLiteral("1044,1041,1021");

QToolButton* ToolButton(QWidget* parent, const char* name, const QString& text) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    return b;
}

} // namespace

TFFUser::TFFUser(QWidget* parent) : TFFBaseGrid(parent) {
    setObjectName(QStringLiteral("TFFUser"));
    CAL_4->setText(QStringLiteral("用户管理"));
    APNL_5Cpt->setText(QStringLiteral("用户列表"));
    APNL_tip14->show();
    ACHK_FY->hide();
    ATB_btn2 = ToolButton(APNL_1, "ATB_btn2", QStringLiteral("新增用户"));
    ATB_1 = ToolButton(APNL_1, "ATB_1", QStringLiteral("部门设置"));
    ATB_2 = ToolButton(APNL_1, "ATB_2", QStringLiteral("权限组"));
    for (QToolButton* b : {ATB_btn2, ATB_1, ATB_2})
        ButtonLayout()->addWidget(b);
    connect(ATB_btn2, &QToolButton::clicked, this, &TFFUser::ATB_btn2Click);
    connect(ATB_1, &QToolButton::clicked, this, &TFFUser::ATB_1Click);
    connect(ATB_2, &QToolButton::clicked, this, &TFFUser::ATB_2Click);
    connect(AGB_btn14, &QPushButton::clicked, this, &TFFUser::AGB_btn14Click);
    // After the base's own dispatch of "edt" and "del".
    connect(ASG_Tp, &platform::QuilloGrid::anchorClicked, this, &TFFUser::ASG_TpAnchorClick);
}

void TFFUser::ACreate(const QString& sJson) {
    TFFBaseGrid::ACreate(sJson);
    SetColHead();
    ReadUserList();
}

// The order of the list gives the column positions, counted from 0: 序 is 0 and 操作 is 1, the two
// that FillGrid writes by number. The other fields are keys of the service's records. US_ID stays
// hidden but must remain, since the row actions read the user's id from it.
void TFFUser::SetColHead() {
    dataCol_H = core::Json::object();
    core::Json cols = core::Json::array();
    struct Col {
        const char* field;
        const char* title;
        int width;
        bool hidden;
    };
    const Col list[] = {{"A", "序", 30, false},
                        {"操作", "操作", 120, false},
                        {"US_Name", "用户名", 80, false},
                        {"CU_Name", "姓名", 100, false},
                        {"CU_Sex", "性别", 50, false},
                        {"UG_Name", "角色", 90, false},
                        {"US_Dept", "部门", 90, false},
                        {"CU_CnttTelA", "手机", 100, false},
                        {"CU_Address", "地址", 150, false},
                        {"US_UserMID", "手机绑定", 80, false},
                        {"US_State", "状态", 60, false},
                        {"US_ID", "", 0, true},
                        {"US_IsMain", "", 0, true}};
    int i = 0;
    for (const Col& c : list)
        core::AddColumnDef(&cols, QString::fromUtf8(c.field), QString::fromUtf8(c.title),
                           QStringLiteral("left"), i++, c.width, c.hidden, 1);
    dataCol_H["ColH"] = cols;
    GridHeadCpt_N(0);
}

// A failed call leaves the rows already shown in place.
void TFFUser::ReadUserList() {
    std::string answer;
    if (core::CallService("user_mode/getuserdata", "", answer, true, true))
        FillGrid(QString::fromStdString(answer));
}

// Wraps the answer into an object under RowData before parsing. Anything that does not come out as
// an array there returns before the grid is touched, so the old rows stay.
void TFFUser::FillGrid(const QString& answer) {
    core::Json wrapped;
    if (!core::ParseJsonText(QStringLiteral("{RowData:") + answer + QStringLiteral("}"), wrapped) ||
        !wrapped.is_object() || !wrapped.contains("RowData") || !wrapped["RowData"].is_array())
        return;
    const core::Json& rows = wrapped["RowData"];
    ASG_Tp->BeginUpdate();
    workspace::DataRowsBuilder grid = NewDataRows();
    int n = 0;
    for (const core::Json& e : rows) {
        grid.NewRow();
        grid.Set(0, QString::number(++n));
        // The raw members go in first, each under its own key, and the lines below overwrite some
        // of them with display text. Moved further down, this loop would put the raw values back.
        if (e.is_object())
            for (auto it = e.begin(); it != e.end(); ++it)
                grid.Set(QString::fromStdString(it.key()),
                         core::FormatCellText(core::JsonText(it.value())));
        // Both an empty value and "0" count as not bound and leave the cell blank; any other value
        // shows as 已绑定, so the identifier itself is not displayed.
        const QString mid = grid.Get(QStringLiteral("US_UserMID")).trimmed();
        grid.Set(QStringLiteral("US_UserMID"),
                 mid.isEmpty() || mid == QLatin1String("0") ? QString() : QStringLiteral("已绑定"));
        const bool isMain =
            core::JsonMemberText(e, QStringLiteral("US_IsMain")) == QLatin1String("1");
        // The main account gets the edit link alone, so it cannot be locked, reset or deleted from
        // the grid. Its binding text from above gives way to 主账户.
        if (!isMain) {
            grid.Set(1,
                     SetPAlg(GetHtmlBtn(core::htLk) + QStringLiteral(" ") + GetHtmlBtn(core::htCz) +
                                 QStringLiteral(" ") + GetHtmlBtn(core::htEdit) +
                                 QStringLiteral(" ") + GetHtmlBtn(core::htDel),
                             QStringLiteral("-1")));
        } else {
            grid.Set(QStringLiteral("US_UserMID"), QStringLiteral("主账户"));
            grid.Set(1, SetPAlg(GetHtmlBtn(core::htEdit), QStringLiteral("-1")));
        }
        grid.Set(QStringLiteral("US_State"),
                 core::JsonMemberText(e, QStringLiteral("US_State")) == QLatin1String("1")
                     ? SetPAlg(GetHtmlBtn(core::htClockuser), QStringLiteral("-1"))
                     : QString());
    }
    ShowDataRows(grid);
    ASG_Tp->EndUpdate();
    SetGridPageAll(1, 1);
    setStateTxt(QStringLiteral("用户明细"));
}

// Acts on "lk" and "cz" only and lets any other link pass. J3 is tested before the question is
// asked, so a user without that right never gets to the confirmation.
void TFFUser::ASG_TpAnchorClick(int row, int, const QString& href) {
    const QString id = GetCells(QStringLiteral("US_ID"), row);
    std::string answer;
    if (href == QLatin1String("lk")) {
        if (!core::CheckAnyRight("10046", "J3") ||
            !core::ShowAskMess(this, QStringLiteral("确定要改变账户锁定状态吗？")))
            return;
        // The request holds the id but not the wanted state, so only the reload shows what the
        // lock has become.
        if (core::CallService("user_mode/LockUser", id.toStdString(), answer, true, true))
            ReadUserList();
    } else if (href == QLatin1String("cz")) {
        if (!core::CheckAnyRight("10046", "J3") ||
            !core::ShowAskMess(this, QStringLiteral("确定要重置该用户密码吗？")))
            return;
        if (!core::CallService("user_mode/CzPassUser", id.toStdString(), answer, false, true))
            return;
        core::Json reply;
        core::ParseJsonText(QString::fromStdString(answer), reply);
        // Shown this once; the service keeps only its hash.
        core::ShowInfoMess(this, QStringLiteral("重置用户密码为：") +
                                     core::JsonMemberText(reply, QStringLiteral("NewPass")) +
                                     QStringLiteral("\n请告知该用户，此密码只显示这一次。"));
        ReadUserList();
    }
}

// An empty id has to stop here, because ShowUserMDlg would take it for a new user. The right is
// tested in that dialog function, and SaveUser has synced the tables by the time it returns true,
// so reloading the list is enough.
void TFFUser::edtOneRow(int aRow) {
    const QString id = GetCells(QStringLiteral("US_ID"), aRow);
    if (id.isEmpty())
        return;
    if (ShowUserMDlg(window(), id))
        ReadUserList();
}

void TFFUser::delOneRow(int aRow) {
    if (!core::CheckAnyRight("10046", "J4") ||
        !core::ShowAskMess(this, QStringLiteral("确认要删除这个用户吗？")))
        return;
    std::string answer;
    if (!core::CallService("user_mode/DaleteUserData",
                           GetCells(QStringLiteral("US_ID"), aRow).toStdString(), answer, true,
                           true))
        return;
    core::SyncTables(kUserTables);
    ReadUserList();
}

// The empty id is what makes ShowUserMDlg open for adding.
void TFFUser::addOneRow() {
    if (ShowUserMDlg(window(), QString()))
        ReadUserList();
}

void TFFUser::ATB_1Click() {
    ShowBasicinDlg(window(), QStringLiteral("部门名称"));
}

void TFFUser::ATB_2Click() {
    ShowJrsdGroupDlg(window());
}

void TFFUser::AGB_btn14Click() {
    core::SyncTables(kUserTables);
    ReadUserList();
}

} // namespace masterdata
