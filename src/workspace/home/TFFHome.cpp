/*
 * Builds the home desktop, asks one service for the figures of the chosen role board, and places
 * the tiles by hand because the height of each area follows from its width. ACreateME selects the
 * stored board and loads it; a change made by the user goes through cbbJsChange, which stores the
 * new board with the service and in the session before reloading. Each load hands parts of one
 * JSON answer to the tiles and ends in LayoutDesktop. The flags settingCombo_ and laying_ stop the
 * combo box and the resize filter from calling back into the code that is changing them.
 */
#include "TFFHome.h"

#include "HomeTiles.h"

#include <core/gateway/UDataServer.h>
#include <core/util/MessageSink.h>
#include <core/util/SessionHost.h>
#include <wire/Json.h>

#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <cmath>

namespace workspace {

namespace {

// The caption is both the text in the combo box and the key by which a board is looked up and
// stored in the session, so changing one makes the value stored under the old caption unknown.
struct Board {
    const char* caption;
    const char* counters;
    const char* charts;
};

// The boards and the codes each shows; the service computes the figures of the codes named.
const Board kBoards[] = {
    {"老板", "T1,T2,T3,T4,T5,T6,T7,T8,T9,T10,T11", "C1,C2,C3,C4,C5"},
    {"销售", "T3,T4,T6,T9", "C1,C4"},
    {"采购", "T1,T2,T5,T8", "C2,C3"},
    {"库管", "T1,T2,T3,T4,T7,T8,T9,T11", "C1,C2,C3,C4,C5"},
    {"财务", "T1,T2,T3,T4,T5,T6,T10", "C1,C2,C3,C4,C5"},
};

constexpr int kCounterHeight = 110;
constexpr int kChartHeight = 230;

} // namespace

QStringList HomeBoards() {
    QStringList list;
    for (const Board& b : kBoards)
        list << QString::fromUtf8(b.caption);
    return list;
}

// The board must match a caption exactly. A kind other than "T" or "C" also gives "", and
// SetRoleBoard relies on the empty result to refuse a board that is not in the table.
QString RoleCodes(const QString& board, const QString& kind) {
    for (const Board& b : kBoards) {
        if (board == QString::fromUtf8(b.caption)) {
            if (kind == QStringLiteral("T"))
                return QString::fromUtf8(b.counters);
            if (kind == QStringLiteral("C"))
                return QString::fromUtf8(b.charts);
        }
    }
    return {};
}

// For "销售" the members are cpt "销售", t "T3,T4,T6,T9" and c "C1,C4". An empty or unknown board
// still gives a query, with both code lists empty.
std::string HomeQueryFor(const QString& board) {
    Json q = Json::object();
    q["cpt"] = board.toStdString();
    q["t"] = RoleCodes(board, QStringLiteral("T")).toStdString();
    q["c"] = RoleCodes(board, QStringLiteral("C")).toStdString();
    return wire::DumpCompact(q);
}

TileRow CounterRow(int stripWidth) {
    // Four tiles stand in a row while each gets at least 240 pixels: a strip of 1000 gives four of
    // 250, but 900 would give 225 and so becomes two of 450.
    int w = static_cast<int>(std::lround(stripWidth / 4.0));
    if (w < 240)
        return {static_cast<int>(std::lround(stripWidth / 2.0)), 2};
    return {w, 4};
}

TileRow ChartRow(int areaWidth) {
    // The largest count whose share reaches 300 pixels wins: 900 gives three of 300, 800 gives 267
    // and so two of 400, and 500 gives 250 and so one of the full width.
    int w = static_cast<int>(std::lround(areaWidth / 3.0));
    if (w >= 300)
        return {w, 3};
    w = static_cast<int>(std::lround(areaWidth / 2.0));
    if (w >= 300)
        return {w, 2};
    return {areaWidth, 1};
}

TFFHome::TFFHome(QWidget* parent) : TFFBase(parent) {
    setObjectName(QStringLiteral("TFFHome"));
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("sbHome"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // LayoutDesktop sets the canvas size itself; a resizable widget would be stretched by the
    // scroll area instead.
    scroll_->setWidgetResizable(false);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Made without a parent because setWidget below hands it to the scroll area, which then owns
    // it.
    canvas_ = new QWidget;
    canvas_->setObjectName(QStringLiteral("pnlCanvas"));
    scroll_->setWidget(canvas_);
    // A palette, not a style sheet: a sheet would cascade into every tile.
    QPalette bg = scroll_->viewport()->palette();
    bg.setColor(QPalette::Window, QColor("#F3F5F8"));
    scroll_->viewport()->setPalette(bg);
    scroll_->viewport()->setAutoFillBackground(true);

    left_ = new QWidget(canvas_);
    counterStrip_ = new QWidget(left_);
    counterStrip_->setObjectName(QStringLiteral("pnlTop"));
    chartArea_ = new QWidget(left_);
    chartArea_->setObjectName(QStringLiteral("pnlChart"));
    bottom_ = new QWidget(left_);
    bottom_->setObjectName(QStringLiteral("pnlBottom"));
    for (int i = 0; i < 4; ++i) {
        counters_[i] = new TFTopPnl(counterStrip_);
        counters_[i]->setObjectName(QStringLiteral("TFTopPnl%1").arg(i + 1));
    }
    for (int i = 0; i < 6; ++i) {
        charts_[i] = new TFChtPnl(chartArea_);
        charts_[i]->setObjectName(QStringLiteral("TFChtPnl%1").arg(i + 1));
    }
    messages_ = new TFChtCrPnl(bottom_);
    messages_->aFr = bottom_;
    separator_ = new QFrame(canvas_);
    separator_->setFrameShape(QFrame::VLine);
    separator_->setStyleSheet(QStringLiteral("color:#DDE1E6;"));
    right_ = new QWidget(canvas_);
    right_->setObjectName(QStringLiteral("pnlRight"));
    greeting_ = new TFRightTopPnl(right_);
    greeting_->setFixedHeight(120);
    keys_ = new TFRightDwPnl(right_);
    keys_->aMyFr = keys_;
    auto* rc = new QVBoxLayout(right_);
    rc->setContentsMargins(0, 0, 0, 0);
    rc->setSpacing(0);
    rc->addWidget(greeting_);
    rc->addWidget(keys_);
    rc->addStretch();

    bar_ = new QWidget(this);
    bar_->setObjectName(QStringLiteral("pnlBar"));
    ATB_1 = new QToolButton(bar_);
    ATB_1->setObjectName(QStringLiteral("ATB_1"));
    ATB_1->setText(QStringLiteral("刷新"));
    cbbJs = new QComboBox(bar_);
    cbbJs->setObjectName(QStringLiteral("cbbJs"));
    // Filled before the signal is connected: the first item moves the index from -1 to 0, which
    // would otherwise run cbbJsChange from the constructor.
    cbbJs->addItems(HomeBoards());
    auto* bl = new QHBoxLayout(bar_);
    bl->setContentsMargins(4, 2, 4, 2);
    bl->addWidget(ATB_1);
    bl->addWidget(cbbJs);
    bar_->adjustSize();

    connect(ATB_1, &QToolButton::clicked, this, &TFFHome::ACreateME);
    connect(cbbJs, &QComboBox::currentIndexChanged, this, [this] {
        if (!settingCombo_)
            cbbJsChange();
    });
    // When one of these four changes size outside LayoutDesktop, eventFilter runs the layout again
    // so that the areas below and the canvas follow.
    for (QWidget* w : {static_cast<QWidget*>(right_), counterStrip_, chartArea_, bottom_})
        w->installEventFilter(this);
    messages_->SetDataMy(Json::array(), Json::array());
    keys_->SetDataMy(Json::object());
}

TFFHome::~TFFHome() = default;

// The index change signals at once, so the flag must be set around it; otherwise restoring the
// stored board would be treated as a choice by the user.
void TFFHome::SelectStoredBoard() {
    const QString stored = QString::fromStdString(core::SessionHost().GetUserDataStr("S", "US_JS"));
    settingCombo_ = true;
    cbbJs->setCurrentIndex(cbbJs->findText(stored)); // -1: none selected
    settingCombo_ = false;
}

// The board is selected first because LoadHomeData builds its query from the text of the combo
// box.
void TFFHome::ACreateME() {
    SelectStoredBoard();
    right_->show();
    greeting_->UpdateDate();
    LoadHomeData();
}

void TFFHome::ACloseME() {
    keys_->HideTimer()->stop();
}

// A failed call, or an answer that is not a JSON object, returns before any tile is touched, so
// the earlier figures stay on screen.
void TFFHome::LoadHomeData() {
    std::string result;
    if (!core::CallService("homeweb_model/webhomedataStr", HomeQueryFor(cbbJs->currentText()),
                           result, false, true))
        return;
    const wire::ParseResult parsed = wire::ParseLenient(result);
    if (!parsed.ok || !parsed.value.is_object())
        return;
    const Json& data = parsed.value;
    const Json top = data.contains("TopPnlData") && data["TopPnlData"].is_array()
                         ? data["TopPnlData"]
                         : Json::array();
    // A tile beyond the end of the array gets null: with three entries the fourth counter does.
    // Entries beyond the fourth are not used. The pointers reach into the local top and are valid
    // only during this call.
    for (size_t k = 0; k < counters_.size(); ++k)
        counters_[k]->SetDataMy(k < top.size() ? &top[k] : nullptr);
    const Json charts = data.contains("ChartData") && data["ChartData"].is_array()
                            ? data["ChartData"]
                            : Json::array();
    for (size_t k = 0; k < charts_.size(); ++k)
        charts_[k]->SetDataMy(k < charts.size() ? &charts[k] : nullptr);
    rightWidth_ = 275;
    keys_->SetDataMy(data.contains("TableData") ? data["TableData"] : Json::object());
    messages_->SetDataMy(data.contains("MessL") ? data["MessL"] : Json::array(),
                         data.contains("MessR") ? data["MessR"] : Json::array());
    // New contents can change the height of the lists, and the width of the right column was set
    // above, so everything is placed again.
    LayoutDesktop();
}

void TFFHome::cbbJsChange() {
    const QString next = cbbJs->currentText();
    const QString stored = QString::fromStdString(core::SessionHost().GetUserDataStr("S", "US_JS"));
    if (next == stored)
        return;
    if (core::ShowAskMess(this,
                          QStringLiteral("确定要更换至“") + next + QStringLiteral("”角色吗？"))) {
        // A board that could not be stored keeps the old board's figures on screen.
        if (SetRoleBoard(next))
            LoadHomeData();
    } else {
        // A refused change puts the combo box back on the stored board, so it does not name a
        // board whose figures are not shown.
        SelectStoredBoard();
    }
}

bool TFFHome::SetRoleBoard(const QString& board) {
    if (board.isEmpty() || RoleCodes(board, QStringLiteral("T")).isEmpty() ||
        RoleCodes(board, QStringLiteral("C")).isEmpty())
        return false;
    std::string result;
    // The service is told before the session is changed, so a failed call leaves the session on
    // the old board.
    if (!core::CallService("home_mode/setAllMenuList", HomeQueryFor(board), result, false, true))
        return false;
    core::SessionHost().SetUserDataStr("S", "US_JS", board.toStdString());
    return true;
}

void TFFHome::resizeEvent(QResizeEvent* event) {
    TFFBase::resizeEvent(event);
    scroll_->setGeometry(rect());
    LayoutDesktop();
}

bool TFFHome::eventFilter(QObject* watched, QEvent* event) {
    // Resizes caused by LayoutDesktop arrive here while laying_ is set and are passed over;
    // without that test each placement would start another layout.
    if (event->type() == QEvent::Resize && !laying_) {
        if (watched == counterStrip_)
            LayoutCounters();
        else if (watched == chartArea_)
            LayoutCharts();
        LayoutDesktop();
    }
    return TFFBase::eventFilter(watched, event);
}

// Traced for a width of 1000: tiles 240 wide at x 5, 255, 505 and 755, top 17, and a strip 137
// high. With two per row the second row starts at 137 and the strip is 257 high.
void TFFHome::LayoutCounters() {
    const TileRow row = CounterRow(counterStrip_->width());
    int top = 17;
    for (size_t i = 0; i < counters_.size(); ++i) {
        const int col = static_cast<int>(i) % row.perRow;
        if (i > 0 && col == 0)
            top += kCounterHeight + 10;
        counters_[i]->setGeometry(row.width * col + 5, top, row.width - 10, kCounterHeight);
    }
    counterStrip_->setFixedHeight(top + kCounterHeight + 10);
}

// Six charts at a width of 900 stand in two rows with tops 10 and 250, giving an area 490 high;
// one per row gives 1450.
void TFFHome::LayoutCharts() {
    const TileRow row = ChartRow(chartArea_->width());
    int top = 10;
    for (size_t i = 0; i < charts_.size(); ++i) {
        const int col = static_cast<int>(i) % row.perRow;
        if (i > 0 && col == 0)
            top += kChartHeight + 10;
        charts_[i]->setGeometry(row.width * col + 5, top, row.width - 10, kChartHeight);
    }
    chartArea_->setFixedHeight(top + kChartHeight + 10);
}

void TFFHome::LayoutDesktop() {
    if (laying_)
        return;
    laying_ = true;
    scroll_->verticalScrollBar()->setValue(0);
    const int boxWidth = scroll_->viewport()->width() > 0 ? scroll_->width() : width();
    // A box of 1200 leaves 897 for the left side. A window narrower than 303 gives 0 rather than a
    // negative width.
    const int leftWidth = std::max(0, boxWidth - 273 - 30);
    left_->move(0, 0);
    // The order matters: the strip needs its width before LayoutCounters can set its height, and
    // that height is the y of the chart area, whose height in turn places the bottom area.
    counterStrip_->setGeometry(0, 0, leftWidth, counterStrip_->height());
    LayoutCounters();
    chartArea_->setGeometry(0, counterStrip_->height(), leftWidth, chartArea_->height());
    LayoutCharts();
    messages_->setGeometry(0, 0, leftWidth, messages_->height());
    bottom_->setGeometry(0, chartArea_->y() + chartArea_->height(), leftWidth, bottom_->height());
    const int sum = counterStrip_->height() + chartArea_->height() + bottom_->height();
    // The canvas is as high as the taller column, and at least nearly the visible height, so the
    // separator reaches down even when there is little to show.
    const int h = std::max({sum, greeting_->height() + keys_->height(), scroll_->height() - 10});
    left_->setGeometry(0, 0, leftWidth, h);
    separator_->setGeometry(leftWidth, 0, 2, h);
    right_->setGeometry(boxWidth - rightWidth_ - 20, 0, rightWidth_, h);
    canvas_->resize(boxWidth, h);
    // The bar is a child of the desktop, not of the canvas, so it stays at the lower left while
    // the tiles scroll; it has to be raised above the scroll area.
    bar_->move(0, height() - bar_->height());
    bar_->raise();
    laying_ = false;
}

} // namespace workspace
