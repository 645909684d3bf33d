/*
 * Fills one popup list with either the session's notices or the help entries fetched from the
 * service, and opens the clicked entry in the help dialog. ShowToolMenu is the way in: it creates
 * the window when there is none, has UpdateGridData fill it for the wanted kind, then places and
 * shows it. The kind is kept in qTab, and ItemClicked uses it to decide where to look up the row's
 * id: the local database for kind 3, the session notices otherwise. Rows carry only the id, so the
 * full text is read at the click.
 */
#include "TFFToolMenu.h"

#include "core/cache/TSQLiteDB.h"
#include "core/gateway/UDataServer.h"
#include "core/util/SessionHost.h"
#include "core/util/TMenuType.h"
#include "core/util/UJsonFun.h"
#include "wire/Json.h"

#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QVBoxLayout>

namespace workspace {

namespace {

// Turns null by itself when the main window destroys the popup as its child, and the next
// ShowToolMenu then creates a new one.
QPointer<TFFToolMenu> g_menu;

QString Str(const wire::Json& o, const char* key) {
    return o.is_object() && o.contains(key) ? QString::fromStdString(wire::ValueText(o[key]))
                                            : QString();
}

// The session's notices, as the login answer or the badge refresh left them.
wire::Json SessionNotices() {
    const wire::Json& s = core::SessionHost().UserData();
    if (!s.contains("MESSTip"))
        return wire::Json::array();
    const wire::Json& m = s["MESSTip"];
    if (m.is_array())
        return m;
    // The entry can also be text that holds a JSON array. Whatever doesn't parse to an array
    // counts as no notices.
    const wire::ParseResult r = wire::ParseLenient(wire::ValueText(m));
    return r.ok && r.value.is_array() ? r.value : wire::Json::array();
}

} // namespace

QString TFFToolMenu::TypeText(int type) {
    static const char* const kTexts[] = {"提示", "提醒", "通知", "消息", "基础", "技巧", "资料"};
    // The upper bound must follow the length of the table. A type outside it gives an empty text,
    // so the row begins with "[]".
    return type >= 0 && type <= 6 ? QString::fromUtf8(kTexts[type]) : QString();
}

TFFToolMenu::TFFToolMenu(QWidget* parent) : QFrame(parent, Qt::Popup) {
    setObjectName(QStringLiteral("TFFToolMenu"));
    setFrameShape(QFrame::StyledPanel);
    setFixedSize(320, 360);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(1, 1, 1, 1);
    lst_Items = new QListWidget(this);
    lst_Items->setObjectName(QStringLiteral("lst_Items"));
    v->addWidget(lst_Items, 1);
    lbl_Foot =
        new QLabel(QStringLiteral("<table width=\"100%\"><tr><td style=\"padding-left:10px\">"
                                  "<A href=\"c\">关闭</A></td><td align=\"right\" "
                                  "style=\"padding-left:230px\"><A href=\"all\">全部消息"
                                  "</A></td></tr></table>"),
                   this);
    lbl_Foot->setObjectName(QStringLiteral("lbl_Foot"));
    v->addWidget(lbl_Foot);
    connect(lst_Items, &QListWidget::itemClicked, this, &TFFToolMenu::ItemClicked);
    connect(lbl_Foot, &QLabel::linkActivated, this, &TFFToolMenu::FooterLink);
}

void TFFToolMenu::UpdateGridData(int iType) {
    lst_Items->clear();
    qTab = iType;
    wire::Json list = wire::Json::array();
    if (iType == 1 || iType == 2) {
        list = SessionNotices();
    } else {
        // The flag is set only on success, so a failed call is repeated at the next opening, while
        // a successful one serves the window for the rest of its life.
        if (!helpFetched_) {
            std::string answer;
            if (core::CallService("home_mode/getMenuHelpArrStr", "", answer, true, true)) {
                helpList_ = answer;
                helpFetched_ = true;
            }
        }
        const wire::ParseResult r = wire::ParseLenient(helpList_);
        if (r.ok && r.value.is_array())
            list = r.value;
    }
    for (const wire::Json& e : list) {
        // A missing or non-numeric type becomes 0, which puts the entry under kind 2.
        const int type = Str(e, "M_MessType").toInt();
        if (iType == 1 && type != 2 && type != 3)
            continue;
        if (iType == 2 && type != 0 && type != 1)
            continue;
        // Both values go in with one arg call, so a "%1" inside a caption is left as it is. A type
        // 3 notice starts with "[消息]".
        QString text = QStringLiteral("[%1] %2").arg(TypeText(type), Str(e, "M_MessCpt"));
        if (const QString from = Str(e, "US_Name"); !from.isEmpty())
            text += QStringLiteral("    ") + from;
        auto* item = new QListWidgetItem(text, lst_Items);
        item->setSizeHint(QSize(0, 30));
        item->setData(Qt::UserRole, Str(e, "M_ID"));
    }
}

void TFFToolMenu::ItemClicked(QListWidgetItem* item) {
    hide();
    if (!item)
        return;
    const QString id = item->data(Qt::UserRole).toString();
    if (qTab == 3) {
        // Declared outside the inner block so that the row outlives the database object, which is
        // gone before the help dialog opens.
        std::optional<wire::Json> row;
        {
            core::TSQLiteDB db;
            if (!db.IsOpen())
                return;
            row = db.getRow("sys_help",
                            core::SqlFilter("H_ID = ?", wire::Json::array({id.toStdString()})),
                            "H_Cpt, H_Text");
        }
        if (row && row->is_object())
            core::ShowHelpFromList(core::SessionHost().MainWindow(),
                                   {Str(*row, "H_Cpt"), Str(*row, "H_Text")});
        return;
    }
    // The notices are read afresh, so one that has left the session since the list was filled
    // opens nothing. The first match ends the search.
    for (const wire::Json& n : SessionNotices())
        if (Str(n, "M_ID") == id) {
            core::ShowHelpFromList(
                core::SessionHost().MainWindow(),
                {Str(n, "M_MessCpt") + QStringLiteral("[") + Str(n, "M_Date") + QStringLiteral("]"),
                 Str(n, "M_MessTxt")});
            return;
        }
}

void TFFToolMenu::FooterLink(const QString& anchor) {
    hide();
    // The other link, "c", needs no branch because hiding is all it does.
    if (anchor == QLatin1String("all"))
        core::SessionHost().OpenMenuItem(core::mtMessBrowser, QString());
}

bool TFFToolMenu::event(QEvent* e) {
    if (e->type() == QEvent::WindowDeactivate)
        hide();
    return QFrame::event(e);
}

void ShowToolMenu(QWidget* button, int kind) {
    if (!g_menu)
        g_menu = new TFFToolMenu(core::SessionHost().MainWindow());
    g_menu->UpdateGridData(kind);
    if (button) {
        // Lines up the right edges, just below the button: a 40 wide button and the 320 wide popup
        // give an x offset of -280. Without a button the window keeps its position.
        const QPoint p =
            button->mapToGlobal(QPoint(button->width() - g_menu->width(), button->height()));
        g_menu->move(p);
    }
    g_menu->show();
}

TFFToolMenu* ToolMenuWindow() {
    // Null until ShowToolMenu has run for the first time.
    return g_menu;
}

} // namespace workspace
