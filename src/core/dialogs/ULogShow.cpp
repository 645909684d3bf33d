/*
 * Fetches the operation log of a record and shows it as a tree with one group per run of entries
 * for the same record. ShowOperationLog creates the viewer, DataTc sends the filters to the
 * service, and FillFromAnswer builds the rows, with OldDataSummary condensing the saved old data
 * of each entry into one text. The viewer is displayed only when loading succeeded, and one viewer
 * exists at a time. InstallOperationLogViewer registers this path as the handler that other forms
 * call.
 */
#include "ULogShow.h"

#include <algorithm>

#include "TFShowDlg.h"
#include "core/gateway/UDataServer.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace core {

namespace {

// Turns null by itself when the viewer is destroyed, so the next request can open a new one
// without a reset here.
QPointer<TFLogShow> g_openViewer;

// A value that is no object reads as empty, so a stray array entry becomes a row of blanks instead
// of an error.
QString Member(const Json& obj, const char* key) {
    return obj.is_object() ? JsonMemberText(obj, QString::fromUtf8(key)) : QString();
}

// The keys that apply by kind when the caller gave none; false when the kind has no summary.
bool DefaultKeys(int reCode, QString& mainKey, QString& subKeys) {
    // The main key "*" stands for the top level of the old data, any other for a nested object.
    // Thus 10001 reads o_code at the top, 10002 falls to the default and reads SR_Date inside
    // MainData, and 10011 has no summary.
    switch (reCode) {
    case 10001:
    case 10004:
    case 10018:
    case 10019:
        mainKey = QStringLiteral("*");
        subKeys = QStringLiteral("o_code,o_yd_date,o_cmmdt");
        return true;
    case 10013:
        mainKey = QStringLiteral("*");
        subKeys = QStringLiteral("c_PrVal,c_spec,c_Units,c_Note");
        return true;
    case 10011:
    case 10012:
    case 10014:
    case 10015:
    case 10020:
        return false;
    default:
        if (reCode < 10001 || reCode > 10023)
            return false;
        mainKey = QStringLiteral("MainData");
        subKeys = QStringLiteral("SR_Date,SR_DeptNm,SR_Node,SR_Amount");
        return true;
    }
}

} // namespace

// Joins the non-empty values, each followed by a semicolon. For kind 10001 without given keys,
// o_code A1, an empty o_yd_date and o_cmmdt Pen give "A1;Pen;". Empty, unparsable or non-object
// data gives an empty text.
QString OldDataSummary(int reCode, const QString& oldData, const QString& mainKeyIn,
                       const QString& subKeyIn) {
    if (oldData.isEmpty())
        return {};
    QString mainKey = mainKeyIn, subKeys = subKeyIn;
    // The defaults apply only when both keys are empty, so one given key is enough to get a
    // summary for a kind that has none by default.
    if (mainKey.isEmpty() && subKeys.isEmpty() && !DefaultKeys(reCode, mainKey, subKeys))
        return {};
    Json data;
    if (!ParseJsonText(oldData, data) || !data.is_object())
        return {};
    // Reached with an empty main key when the caller gave only sub keys; they are then read from
    // the top level.
    if (mainKey.isEmpty())
        mainKey = QStringLiteral("*");
    QStringList mains, subs;
    SplitText(mainKey, QLatin1Char(','), mains);
    SplitText(subKeys, QLatin1Char(','), subs);
    QString out;
    for (const QString& m : mains) {
        const Json* section = &data;
        if (m != QLatin1String("*")) {
            auto it = data.find(m.toStdString());
            // A section that is absent or no object is passed over, and the remaining ones still
            // add their values.
            if (it == data.end() || !it->is_object())
                continue;
            section = &*it;
        }
        for (const QString& s : subs) {
            const QString v = Member(*section, s.toUtf8().constData());
            if (!v.isEmpty())
                out += v + QLatin1Char(';');
        }
    }
    return out;
}

namespace {
constexpr int kGroupCol = 0;
} // namespace

TFLogShow::TFLogShow(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("TFLogShow"));
    setWindowTitle(QStringLiteral("Quillo"));
    resize(900, 480);
    auto* lay = new QVBoxLayout(this);
    LS_3 = new QTreeWidget(this);
    LS_3->setObjectName(QStringLiteral("LS_3"));
    // Column 0 is the group column: group rows span it, and it holds the tree's indent, so
    // the operation keeps its own 60 px.
    LS_3->setHeaderLabels({QStringLiteral("组"), QStringLiteral("操作"), QStringLiteral("操作人"),
                           QStringLiteral("机器名"), QStringLiteral("时间"), QStringLiteral("摘要"),
                           QStringLiteral("内容")});
    // The rows must keep the order of the answer, on which the grouping is built.
    LS_3->setSortingEnabled(false);
    LS_3->setRootIsDecorated(true);
    LS_3->header()->resizeSection(kGroupCol, LS_3->indentation());
    LS_3->header()->resizeSection(kGroupCol + 1, 60);
    // The time takes 120 px, or what a full time needs in the font on screen.
    const int timeWidth =
        LS_3->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")) + 16;
    LS_3->header()->resizeSection(kGroupCol + 4, std::max(120, timeWidth));
    LS_3->header()->resizeSection(kGroupCol + 5, 180);
    lay->addWidget(LS_3);
    auto* bar = new QHBoxLayout;
    bar->addStretch();
    btn1 = new QPushButton(QStringLiteral("关闭"), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    connect(btn1, &QPushButton::clicked, this, &QDialog::reject);
    bar->addWidget(btn1);
    lay->addLayout(bar);
}

// An answer that is no array returns false before the tree is cleared, so earlier rows remain. An
// empty array succeeds and leaves an empty tree.
bool TFLogShow::FillFromAnswer(const QString& answer, const QString& mainKey,
                               const QString& subKeyList) {
    Json rows;
    if (!ParseJsonText(answer, rows) || !rows.is_array())
        return false;
    LS_3->clear();
    QTreeWidgetItem* group = nullptr;
    QString groupCode, groupId, groupCaption;
    // The count is known only once a group is complete, so its caption is written when the next
    // group starts and once more after the loop for the last one. A group of two reads like
    // "name->description  (2)".
    auto closeGroup = [&] {
        if (group)
            group->setText(0, groupCaption + QStringLiteral("  (%1)").arg(group->childCount()));
    };
    for (const Json& e : rows) {
        const QString code = Member(e, "LO_ReCode");
        const QString id = Member(e, "LO_DataID");
        const QString description = Member(e, "LO_Description");
        // Only neighbouring entries are compared: records A, A, B, A make three groups. One group
        // per record needs an answer ordered by code and id.
        if (!group || code != groupCode || id != groupId) {
            closeGroup();
            group = new QTreeWidgetItem(LS_3);
            // Spanning takes effect only for an item already in a tree, which the constructor with
            // LS_3 as parent ensures.
            group->setFirstColumnSpanned(true);
            groupCode = code;
            groupId = id;
            // The caption takes the name and description of the group's first entry; later
            // descriptions appear only in their own rows.
            groupCaption = Member(e, "re_name");
            if (!description.isEmpty())
                groupCaption += QStringLiteral("->") + description;
            group->setExpanded(true);
        }
        auto* item = new QTreeWidgetItem(group);
        item->setText(kGroupCol + 1, Member(e, "LO_Tp"));
        item->setText(kGroupCol + 2, Member(e, "LO_UserName"));
        item->setText(kGroupCol + 3, Member(e, "LO_MachineName"));
        item->setText(kGroupCol + 4, Member(e, "LO_Date"));
        item->setText(kGroupCol + 5, description);
        item->setText(kGroupCol + 6, OldDataSummary(TextToInt(code), Member(e, "LO_OLDDATA"),
                                                    mainKey, subKeyList));
    }
    closeGroup();
    LS_3->expandAll();
    return true;
}

// False means either that the call failed or that its answer was no JSON array; the caller cannot
// tell which.
bool TFLogShow::DataTc(const QString& reCode, const QString& myId, const QString& userId,
                       const QString& sDate, const QString& eDate, const QString& loTp,
                       const QString& mainKey, const QString& subKeyList) {
    const QString request = JsonRecsToText({{QStringLiteral("ReCode"), reCode},
                                            {QStringLiteral("DataID"), myId},
                                            {QStringLiteral("UserID"), userId},
                                            {QStringLiteral("sDate"), sDate},
                                            {QStringLiteral("eDate"), eDate},
                                            {QStringLiteral("loTp"), loTp}});
    std::string answer;
    if (!CallService("userlog_model/GetUserLog", request.toStdString(), answer, true, true))
        return false;
    return FillFromAnswer(QString::fromStdString(answer), mainKey, subKeyList);
}

void ShowOperationLog(QWidget* owner, const QString& reCode, const QString& recordId,
                      const QString& userId, const QString& sDate, const QString& eDate,
                      const QString& loTp, const QString& mainKey, const QString& subKeyList) {
    // A request made while a viewer exists is dropped without a message.
    if (g_openViewer)
        return;
    auto* viewer = new TFLogShow(owner);
    // Set before the service call, so a second request arriving during loading is dropped as well.
    g_openViewer = viewer;
    if (viewer->DataTc(reCode, recordId, userId, sDate, eDate, loTp, mainKey, subKeyList))
        ShowDialog(owner, viewer);
    delete viewer;
}

// Leaves the user, both dates and the operation type empty, so the request narrows only by kind
// and record.
void ShowOperationLogShort(QWidget* owner, const QString& reCode, const QString& recordId,
                           const QString& mainKey, const QString& subKeyList) {
    ShowOperationLog(owner, reCode, recordId, {}, {}, {}, {}, mainKey, subKeyList);
}

void InstallOperationLogViewer() {
    // The hook passes the sub keys before the main key, while ShowOperationLogShort takes the main
    // key first. Both are QString, so the compiler would not notice a swap.
    SetOperationLogViewer([](QWidget* form, const QString& reCode, const QString& recordId,
                             const QString& subKeys, const QString& mainKey) {
        ShowOperationLogShort(form, reCode, recordId, mainKey, subKeys);
    });
}

} // namespace core
