/*
 * Builds the tiles of the home page, frames that turn JSON or the current time into formatted
 * text, lists and charts. Each SetDataMy call replaces the former content, and input of the wrong
 * shape gives a placeholder or an empty list. Formatted text goes through TileHtmlLabel, whose
 * markup names small pictures that TilePicture draws once and keeps. A trend code given to
 * SetUpDown picks the colours of the amount and chart tiles. The key data tile masks its values
 * until asked and hides them again by timer, and the greeting tile takes its text from a clock.
 */
#include "HomeTiles.h"

#include "LunarDate.h"

#include <core/util/UColumnDef.h>

#include <QAbstractTextDocumentLayout>
#include <QBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QPieSeries>
#include <QtCharts/QValueAxis>

#include <algorithm>
#include <cmath>

namespace workspace {

namespace {

// Gives strings without their JSON quotes and null as empty text. Other values come out as JSON
// source, so the number 12.5 becomes "12.5" and an array keeps its brackets.
QString JsonText(const Json& v) {
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_null())
        return {};
    return QString::fromStdString(v.dump());
}

// Accepts numbers and strings holding a number, so 12.5 and "12.5" give the same result. Null,
// booleans, containers and text that does not parse count as 0, which keeps one bad entry from
// stopping a chart.
double JsonNumber(const Json& v) {
    if (v.is_number())
        return v.get<double>();
    if (v.is_string()) {
        bool ok = false;
        const double d = QString::fromStdString(v.get<std::string>()).toDouble(&ok);
        return ok ? d : 0.0;
    }
    return 0.0;
}

// Two decimals; zero shows as "0".
QString TwoDecimals(double v) {
    // The limit is half of the last decimal shown: 0.003 gives "0", while 0.006 gives "0.01".
    if (std::fabs(v) < 0.005)
        return QStringLiteral("0");
    return QString::number(v, 'f', 2);
}

// Draws one 16 by 16 picture by its name. A name that matches no branch gives a fully transparent
// picture, so a mistyped name shows as a gap and not as an error.
QPixmap DrawPicture(const QString& name) {
    const int s = 16;
    QPixmap pm(s, s);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    auto tri = [&](QPointF a, QPointF b, QPointF c, const QColor& col) {
        QPainterPath path;
        path.moveTo(a);
        path.lineTo(b);
        path.lineTo(c);
        path.closeSubpath();
        p.fillPath(path, col);
        if (col == Qt::white) // readable on white as on the coloured blocks
            p.strokePath(path, QPen(QColor("#607D8B"), 1));
    };
    if (name == QStringLiteral("右")) {
        tri({5, 3}, {12, 8}, {5, 13}, QColor("#9E9E9E"));
    } else if (name == QStringLiteral("上")) {
        tri({8, 2}, {14, 12}, {2, 12}, Qt::white);
    } else if (name == QStringLiteral("下")) {
        tri({2, 4}, {14, 4}, {8, 14}, Qt::white);
    } else if (name == QStringLiteral("平")) {
        p.fillRect(QRectF(2, 5, 12, 2), Qt::white);
        p.fillRect(QRectF(2, 9, 12, 2), Qt::white);
    } else if (name == QStringLiteral("叹号")) {
        p.setBrush(QColor("#FFA726"));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.fillRect(QRectF(7, 3.5, 2, 6.5), Qt::white);
        p.fillRect(QRectF(7, 11.5, 2, 2), Qt::white);
    } else if (name == QStringLiteral("红")) {
        // The colour pictures are filled edge to edge, because TFTopPnl::paintEvent reads its
        // block colour from the corner pixel.
        pm.fill(QColor("#EF5350"));
    } else if (name == QStringLiteral("绿")) {
        pm.fill(QColor("#65B969"));
    } else if (name == QStringLiteral("蓝")) {
        pm.fill(QColor("#26C6DA"));
    }
    return pm;
}

// The colours of one trend state, as literals that QColor can parse. The chart colour is also used
// for the title text, where it goes into a style sheet as it stands.
struct ChartColours {
    const char* chart;
    const char* gradientEnd;
    const char* grid;
    const char* axis;
};

// Leaves c untouched and returns false for an unknown state, which lets the caller keep the
// colours it already has.
bool ColoursFor(int state, ChartColours& c) {
    switch (state) {
    case ttUp:
        c = {"#EF5350", "#E53935", "#EE4F4C", "#CF4744"};
        return true;
    case ttDown:
        c = {"#65B969", "#44A048", "#4F9E53", "#3F7A42"};
        return true;
    case ttLevel:
        c = {"#26C6DA", "#00ACC1", "#46BCCA", "#14828F"};
        return true;
    default:
        return false;
    }
}

// The view takes ownership of the chart. The chart's own legend is hidden because TFChtPnl shows a
// label of its own for the average line.
QChartView* MakeChartView(QWidget* parent) {
    auto* chart = new QChart;
    chart->legend()->hide();
    chart->setMargins(QMargins(0, 0, 0, 0));
    chart->setBackgroundRoundness(0);
    auto* view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(120);
    return view;
}

} // namespace

// Each name is drawn on first use and then served from the cache, unknown names included. The
// cache holds QPixmap objects and has no lock, so it belongs to the GUI thread.
QPixmap TilePicture(const QString& name) {
    static QHash<QString, QPixmap> cache;
    auto it = cache.constFind(name);
    if (it == cache.constEnd())
        it = cache.insert(name, DrawPicture(name));
    return *it;
}

// ---- TileHtmlLabel ----

// The pictures the tiles' markup names, in a document.
static void AddTilePictures(QTextDocument& doc) {
    // Each name serves as both the resource URL and the src of an IMG tag, so the two must match
    // exactly. A new picture needs a branch in DrawPicture and an entry here before markup can
    // show it.
    for (const char* n : {"右", "上", "下", "平", "叹号", "红", "绿", "蓝"}) {
        const QString name = QString::fromUtf8(n);
        doc.addResource(QTextDocument::ImageResource, QUrl(name), TilePicture(name));
    }
}

// The pictures are registered before any markup is set, so the first setHtml can already find
// them. The zero margin lets text start at the label's edge, and sizeHint must use the same margin
// to measure correctly.
TileHtmlLabel::TileHtmlLabel(QWidget* parent) : QFrame(parent), doc_(new QTextDocument(this)) {
    doc_->setDocumentMargin(0);
    AddTilePictures(*doc_);
}

TileHtmlLabel::~TileHtmlLabel() = default;

// The tiles' markup uses sizes beyond the seven HTML steps and a shadow tag; on screen a size is
// taken as points and the shadow is dropped.
static QString DisplayHtml(const QString& html) {
    // Matches a FONT tag only when size is its sole attribute: <FONT size="20"> becomes <FONT
    // style="font-size:20pt">, while a tag that also has a color is left as it is. The colour
    // therefore needs a FONT tag of its own, as the tiles write it.
    static const QRegularExpression size(QStringLiteral("<FONT size=\"(\\d+)\">"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression shad(QStringLiteral("</?SHAD>"),
                                         QRegularExpression::CaseInsensitiveOption);
    QString out = html;
    out.replace(shad, QString());
    out.replace(size, QStringLiteral("<FONT style=\"font-size:\\1pt\">"));
    return out;
}

// html_ keeps the markup as given, and the document gets the converted form. sizeHint converts
// html_ again, so it must be stored before updateGeometry makes the layout ask for a new size.
void TileHtmlLabel::setHtml(const QString& html) {
    html_ = html;
    doc_->setHtml(DisplayHtml(html));
    // A text width of -1 means no wrapping; it serves while the label has no width, and
    // resizeEvent sets the real one later.
    doc_->setTextWidth(width() > 0 ? width() : -1);
    updateGeometry();
    update();
}

// Uses a separate document without a text width, so the result is the size of the unwrapped text
// and does not depend on how wide the label is at the moment. Measuring doc_ would give the size
// after wrapping.
QSize TileHtmlLabel::sizeHint() const {
    // Measured with the pictures, which take room on the line.
    QTextDocument probe;
    probe.setDocumentMargin(0);
    AddTilePictures(probe);
    probe.setHtml(DisplayHtml(html_));
    // Rounded up: a width rounded down wraps the last word onto a line the tile has no room
    // for.
    const QSizeF size = probe.size();
    // A text 63.2 wide asks for 64 + 1 = 65 pixels. Empty markup still gets at least 10 by 10.
    return QSize(int(std::ceil(size.width())) + 1, int(std::ceil(size.height())))
        .expandedTo(QSize(10, 10));
}

void TileHtmlLabel::resizeEvent(QResizeEvent* event) {
    doc_->setTextWidth(width());
    QFrame::resizeEvent(event);
}

void TileHtmlLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.palette = palette();
    // The document layout draws uncoloured text in the palette's Text colour, so the label's
    // foreground colour is copied there. This is why TFTopPnl and TFRightTopPnl can turn their
    // text white by setting WindowText; FONT colours in the markup still win.
    ctx.palette.setColor(QPalette::Text, palette().color(foregroundRole()));
    doc_->documentLayout()->draw(&p, ctx);
}

// ---- TFTopPnl ----

TFTopPnl::TFTopPnl(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("TFTopPnl"));
    setMinimumSize(200, 110);
    title_ = new TileHtmlLabel(this);
    caption_ = new TileHtmlLabel(this);
    amount_ = new TileHtmlLabel(this);
    foot_ = new TileHtmlLabel(this);
    arrow_ = new TileHtmlLabel(this);
    title_->setObjectName(QStringLiteral("lblTitle"));
    caption_->setObjectName(QStringLiteral("lblCaption"));
    amount_->setObjectName(QStringLiteral("lblAmount"));
    foot_->setObjectName(QStringLiteral("lblFoot"));
    arrow_->setObjectName(QStringLiteral("lblArrow"));
    // These two labels lie on the coloured block, the others on white.
    for (TileHtmlLabel* l : {title_, arrow_}) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        l->setPalette(pal);
    }
    // Left: the coloured block with title and arrow; right: caption, amount, footnote.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 8, 4);
    auto* left = new QVBoxLayout;
    left->setContentsMargins(8, 12, 8, 8);
    left->addWidget(title_);
    left->addWidget(arrow_, 0, Qt::AlignHCenter);
    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 8, 0, 0);
    right->addWidget(caption_);
    right->addWidget(amount_);
    right->addStretch();
    right->addWidget(foot_);
    row->addLayout(left, 0);
    row->addLayout(right, 1);
    // 64 plus the left column's margins of 8 on each side gives 80, the width of the block that
    // paintEvent fills. Change them together, or the white title runs off its background.
    title_->setFixedWidth(64);
    // Comes last because it writes to all five labels; it also gives background_ its first value
    // before anything is painted.
    SetDataMy(nullptr);
}

// Expects an array of exactly six entries: title, caption, amount, the grey text after the amount,
// trend code and footnote. Null, another type or another length shows the placeholder with the
// level colours.
void TFTopPnl::SetDataMy(const Json* aData) {
    if (!aData || !aData->is_array() || aData->size() != 6) {
        title_->setHtml(QStringLiteral("<P align=\"center\">空</P>"));
        caption_->setHtml(
            QStringLiteral("<P align=\"right\"><FONT color=\"#808080\">----</FONT></P>"));
        amount_->setHtml(QStringLiteral(
            "<P align=\"right\"><FONT size=\"20\">0</FONT>.00<FONT color=\"#C0C0C0\"></FONT></P>"));
        foot_->setHtml(QStringLiteral("<IMG src=\"右\"> ……"));
        SetUpDown(ttLevel);
        return;
    }
    const Json& a = *aData;
    QString title = JsonText(a[0]);
    // A title longer than two characters is broken after the second, so four characters stand as
    // two lines of two in the narrow block.
    if (title.size() > 2)
        title.insert(2, QStringLiteral("<BR>"));
    title_->setHtml(QStringLiteral("<P align=\"center\">") + title + QStringLiteral("</P>"));
    caption_->setHtml(QStringLiteral("<P align=\"right\"><FONT color=\"#808080\">") +
                      JsonText(a[1]) + QStringLiteral("</FONT></P>"));
    // Splits the amount at the first dot so that only the whole part is large: "1234.56" gives
    // 1234 at 20 points followed by ".56". Without a dot the whole text is large, and for "12."
    // the dot is dropped because nothing follows it.
    const QString amount = JsonText(a[2]);
    const int dot = amount.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? amount : amount.left(dot);
    const QString rest = dot < 0 ? QString() : amount.mid(dot + 1);
    QString html =
        QStringLiteral("<P align=\"right\"><FONT size=\"20\">") + whole + QStringLiteral("</FONT>");
    if (!rest.isEmpty())
        html += QStringLiteral(".") + rest;
    html +=
        QStringLiteral("<FONT color=\"#C0C0C0\">") + JsonText(a[3]) + QStringLiteral("</FONT></P>");
    amount_->setHtml(html);
    foot_->setHtml(QStringLiteral("<IMG src=\"右\"> ") + JsonText(a[5]));
    // The code may arrive as a number or as text, so it is tested as text. Empty text, a sign or a
    // decimal point fails the digit test and passes 0 on to SetUpDown.
    const QString trend = JsonText(a[4]);
    bool digits = !trend.isEmpty();
    for (QChar c : trend)
        digits = digits && c.isDigit();
    SetUpDown(digits ? trend.toInt() : 0);
}

// Sets arrow and block colour together so they cannot disagree. background_ holds the name of a
// picture, which paintEvent turns into a colour. An unknown state returns early and leaves the
// tile as it was.
void TFTopPnl::SetUpDown(int iState) {
    switch (iState) {
    case ttDown:
        arrow_->setHtml(QStringLiteral("<IMG src=\"下\">"));
        background_ = QStringLiteral("绿");
        break;
    case ttUp:
        arrow_->setHtml(QStringLiteral("<IMG src=\"上\">"));
        background_ = QStringLiteral("红");
        break;
    case ttLevel:
        arrow_->setHtml(QStringLiteral("<IMG src=\"平\">"));
        background_ = QStringLiteral("蓝");
        break;
    default:
        return;
    }
    update();
}

void TFTopPnl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const QColor block = TilePicture(background_).toImage().pixelColor(0, 0);
    p.fillRect(QRect(0, 0, 80, height()), block);
    p.setPen(QColor("#E0E0E0"));
    // drawRect puts its right and bottom lines one pixel beyond the given size, so the rectangle
    // is reduced by one to keep them inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

QString TFTopPnl::TitleHtml() const {
    return title_->html();
}
QString TFTopPnl::CaptionHtml() const {
    return caption_->html();
}
QString TFTopPnl::AmountHtml() const {
    return amount_->html();
}
QString TFTopPnl::FootHtml() const {
    return foot_->html();
}
QString TFTopPnl::ArrowHtml() const {
    return arrow_->html();
}

// ---- TFChtPnl ----

TFChtPnl::TFChtPnl(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("TFChtPnl"));
    setFrameShape(QFrame::StyledPanel);
    title_ = new QLabel(this);
    title_->setObjectName(QStringLiteral("lblTitle"));
    latest_ = new TileHtmlLabel(this);
    latest_->setObjectName(QStringLiteral("lblLatest"));
    right_ = new TileHtmlLabel(this);
    right_->setObjectName(QStringLiteral("lblRight"));
    foot_ = new TileHtmlLabel(this);
    foot_->setObjectName(QStringLiteral("lblFoot"));
    legend_ = new QLabel(QStringLiteral("三日均线"), this);
    legend_->setObjectName(QStringLiteral("lblLegend"));
    lineView_ = MakeChartView(this);
    lineView_->setObjectName(QStringLiteral("lineChart"));
    pieView_ = MakeChartView(this);
    pieView_->setObjectName(QStringLiteral("pieChart"));

    // The series are created once, and the charts own them after addSeries. SetDataMy only clears
    // and refills them, so these pointers stay valid for the life of the panel.
    values_ = new QLineSeries;
    average_ = new QLineSeries;
    QPen dashed(QColor("#FFB300"));
    dashed.setStyle(Qt::DashLine);
    average_->setPen(dashed);
    QChart* lc = lineView_->chart();
    lc->addSeries(values_);
    lc->addSeries(average_);
    auto* ax = new QCategoryAxis;
    QFont small = ax->labelsFont();
    small.setPointSize(7);
    ax->setLabelsFont(small);
    auto* ay = new QValueAxis;
    // The axes have to be in the chart before a series can be attached to them. Both series share
    // the same pair, so values and average are drawn to one scale.
    lc->addAxis(ax, Qt::AlignBottom);
    lc->addAxis(ay, Qt::AlignLeft);
    for (QLineSeries* s : {values_, average_}) {
        s->attachAxis(ax);
        s->attachAxis(ay);
    }
    pieSeries_ = new QPieSeries;
    pieView_->chart()->addSeries(pieSeries_);

    auto* top = new QHBoxLayout;
    top->addWidget(title_, 1);
    top->addWidget(legend_);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(latest_);
    bottom->addWidget(foot_, 1);
    bottom->addWidget(right_, 1);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(8, 6, 8, 6);
    col->addLayout(top);
    // Both views have a place in the same column; ShowLine hides one of them, and the other takes
    // the whole stretch.
    col->addWidget(lineView_, 1);
    col->addWidget(pieView_, 1);
    col->addLayout(bottom);
    SetDataMy(nullptr);
}

// Switches between line and pie view with the labels that belong to each. It must run before
// SetUpDown, which reads pie_ to choose the chart it colours.
void TFChtPnl::ShowLine(bool line) {
    lineView_->setVisible(line);
    pieView_->setVisible(!line);
    legend_->setVisible(line);
    latest_->setVisible(line);
    foot_->setVisible(!line);
    pie_ = !line;
}

// Takes an object with "type", "leble", "data" and "labels", plus "sm" as the footnote of a pie.
// Only the type "line" gives a line chart; any other type, or none, gives a pie. Null or a
// non-object shows the empty state and returns before any colours are changed.
void TFChtPnl::SetDataMy(const Json* aData) {
    values_->clear();
    average_->clear();
    pieSeries_->clear();
    lineLabels_.clear();
    auto* ax = qobject_cast<QCategoryAxis*>(lineView_->chart()->axes(Qt::Horizontal).value(0));
    auto* ay = qobject_cast<QValueAxis*>(lineView_->chart()->axes(Qt::Vertical).value(0));
    // The old categories have to go first, because QCategoryAxis ignores a label it already has
    // and accepts new ones only with rising end values.
    if (ax)
        for (const QString& l : ax->categoriesLabels())
            ax->remove(l);
    if (!aData || !aData->is_object()) {
        empty_ = true;
        ShowLine(true);
        values_->append(0, 1);
        title_->setText(QStringLiteral("空"));
        latest_->setHtml(QStringLiteral("……"));
        right_->setHtml(QStringLiteral("……"));
        if (ay)
            ay->setRange(0, 2);
        return;
    }
    empty_ = false;
    const Json& d = *aData;
    const Json data = d.contains("data") && d["data"].is_array() ? d["data"] : Json::array();
    const Json labels =
        d.contains("labels") && d["labels"].is_array() ? d["labels"] : Json::array();
    // Values and labels are paired by index, and the surplus of the longer list is dropped: five
    // values with three labels draw three points.
    const size_t n = std::min(data.size(), labels.size());
    const QString title = d.contains("leble") ? JsonText(d["leble"]) : QString();
    double maxV = 0.0;
    double minV = 0.0;
    bool any = false;
    // The any flag makes the first value the starting minimum. For 5, 3, 8 the minimum is 3;
    // starting from 0 would report 0, which is not in the data.
    auto track = [&](double v) {
        maxV = std::max(maxV, v);
        minV = any ? std::min(minV, v) : v;
        any = true;
    };
    const bool line = d.contains("type") && d["type"].is_string() && d["type"] == "line";
    title_->setText(title);
    if (!line) {
        ShowLine(false);
        for (size_t i = 0; i < n; ++i) {
            const double v = JsonNumber(data[i]);
            pieSeries_->append(JsonText(labels[i]), v);
            track(v);
        }
        foot_->setHtml(QStringLiteral("<IMG src=\"右\"> ") +
                       (d.contains("sm") ? JsonText(d["sm"]) : QString()));
    } else {
        ShowLine(true);
        // The averaging terms start from zero on every fill, so no value of an earlier fill
        // leaks into a short chart.
        double prev1 = 0.0;
        double prev2 = 0.0;
        double lastAvg = 0.0;
        double last = 0.0;
        // Averages the current value with the two before it. For 3, 6, 9, 12 the averages are 1,
        // 3, 6 and 9, but the first three points are plotted as 0, so the dashed line reads 0, 0,
        // 0, 9. lastAvg keeps the computed average, not the plotted one.
        for (size_t i = 0; i < n; ++i) {
            const double v = JsonNumber(data[i]);
            const QString label = JsonText(labels[i]);
            lineLabels_ << label;
            values_->append(static_cast<double>(i), v);
            const double avg = (v + prev1 + prev2) / 3.0;
            average_->append(static_cast<double>(i), i < 3 ? 0.0 : avg);
            // The axis takes each label text only once, so label i gets i zero width spaces: equal
            // labels differ for the axis and look the same on screen. lineLabels_ keeps them
            // without the padding. The end values 0.5, 1.5, 2.5 put point i in the middle of
            // category i.
            if (ax)
                ax->append(label + QString(QChar(0x200B)).repeated(static_cast<int>(i)), i + 0.5);

            prev2 = prev1;
            prev1 = v;
            lastAvg = avg;
            last = v;
            track(v);
        }
        latest_->setHtml(QStringLiteral("<IMG src=\"右\">最新") + TwoDecimals(last));
        // Has to follow setHtml, since the hint is measured from the new markup. It keeps the
        // latest value from being squeezed and wrapped by its neighbours in the row.
        latest_->setMinimumWidth(latest_->sizeHint().width());
        // The range always includes 0, where the first average points lie, and leaves a tenth of
        // the maximum free above: values from 20 to 50 give 0 to 55. With no value above 0 the top
        // is 1, so the range cannot collapse when all values are 0.
        if (ay)
            ay->setRange(std::min(0.0, minV), maxV > 0 ? maxV * 1.1 : 1.0);
        // Each point sits in the middle of its category, so the last one (today) keeps its
        // label inside the axis.
        if (ax && n > 0) {
            // The first category would otherwise not begin half a step before point 0. With five
            // points the axis runs from -0.5 to 4.5.
            ax->setStartValue(-0.5);
            ax->setRange(-0.5, static_cast<double>(n) - 0.5);
        }
        // Differences under 1e-9 count as level, so rounding in the division by three cannot tip a
        // flat series such as 5, 5, 5.
        const double diff = lastAvg - last;
        SetUpDown(std::fabs(diff) < 1e-9 ? ttLevel : (diff > 0 ? ttUp : ttDown));
    }
    right_->setHtml(QStringLiteral("<P align=\"right\"><IMG src=\"上\">最大") + TwoDecimals(maxV) +
                    QStringLiteral("  <IMG src=\"下\">最小") + TwoDecimals(minV) +
                    QStringLiteral("</P>"));
    // The maximum and minimum stay on one line: the tile's height has no room for a second.
    right_->setMinimumWidth(right_->sizeHint().width());
}

// Recolours the chart that is showing, along with the title. An unknown state returns before
// state_ is changed, so state_ always matches the colours last applied.
void TFChtPnl::SetUpDown(int iState) {
    ChartColours c{};
    if (!ColoursFor(iState, c))
        return;
    state_ = iState;
    QChart* chart = (pie_ ? pieView_ : lineView_)->chart();
    QLinearGradient g(0, 0, 0, 1);
    g.setCoordinateMode(QGradient::ObjectBoundingMode);
    g.setColorAt(0, QColor(c.chart));
    g.setColorAt(1, QColor(c.gradientEnd));
    if (!pie_) {
        QPen pen(QColor(c.chart));
        pen.setWidth(2);
        values_->setPen(pen);
    }
    // The axes were added only to the line chart, so for the pie this loop has nothing to do.
    for (QAbstractAxis* axis : chart->axes()) {
        axis->setGridLineColor(QColor(c.grid));
        axis->setLinePenColor(QColor(c.axis));
    }
    chart->setBackgroundBrush(Qt::white);
    title_->setStyleSheet(QStringLiteral("color:%1;font-weight:bold;").arg(c.chart));
}

int TFChtPnl::PieSliceCount() const {
    return pieSeries_->count();
}
QList<QPointF> TFChtPnl::ValuePoints() const {
    return values_->points();
}
QList<QPointF> TFChtPnl::AveragePoints() const {
    return average_->points();
}
QString TFChtPnl::TitleText() const {
    return title_->text();
}
QString TFChtPnl::LatestHtml() const {
    return latest_->html();
}
QString TFChtPnl::RightHtml() const {
    return right_->html();
}
QString TFChtPnl::FootHtml() const {
    return foot_->html();
}
// isVisible would be false as long as the window itself is not shown; isHidden reports just what
// ShowLine set.
bool TFChtPnl::AverageLegendVisible() const {
    return !legend_->isHidden();
}

// ---- TFChtCrPnl ----

TFChtCrPnl::TFChtCrPnl(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("TFChtCrPnl"));
    left_ = new QListWidget(this);
    right_ = new QListWidget(this);
    left_->setObjectName(QStringLiteral("LSLeft"));
    right_->setObjectName(QStringLiteral("LSRight"));
    // The panel has no layout, and the lists cannot scroll by a bar, so SetDataMy must make them
    // tall enough and resizeEvent must place them.
    for (QListWidget* l : {left_, right_}) {
        l->setFrameShape(QFrame::NoFrame);
        l->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        l->setIconSize(QSize(16, 16));
    }
}

// Fills both lists and fits the heights to the longer one. Data that is not an array leaves its
// list empty, and an empty entry shows as 空 so that its row is not blank.
void TFChtCrPnl::SetDataMy(const Json& aLData, const Json& aRData) {
    auto fill = [](QListWidget* list, const Json& data) {
        list->clear();
        if (!data.is_array())
            return;
        for (const Json& e : data) {
            const QString text = JsonText(e);
            auto* item = new QListWidgetItem(TilePicture(QStringLiteral("叹号")),
                                             text.isEmpty() ? QStringLiteral("空") : text);
            item->setSizeHint(QSize(0, 23));
            list->addItem(item);
        }
    };
    fill(left_, aLData);
    fill(right_, aRData);
    const int rows = std::max(left_->count(), right_->count());
    // 23 is the row height given to each item above. With 3 rows on the left and 5 on the right,
    // both lists get 5 * 23 + 2 = 117 pixels, and aFr, when set, gets 141.
    const int h = rows * 23 + 2;
    left_->setFixedHeight(h);
    right_->setFixedHeight(h);
    setFixedHeight(h);
    if (aFr)
        aFr->setFixedHeight(h + 24);
    // Called directly because a refill that leaves the panel's size unchanged brings no resize
    // event. The handler ignores its argument, so null will do.
    resizeEvent(nullptr);
}

void TFChtCrPnl::resizeEvent(QResizeEvent*) {
    // The right list takes what the left one leaves, so an odd width loses no pixel: 301 splits
    // into 150 and 151.
    const int half = width() / 2;
    left_->setGeometry(0, 0, half, left_->height());
    right_->setGeometry(half, 0, width() - half, right_->height());
}

// ---- TFRightDwPnl ----

TFRightDwPnl::TFRightDwPnl(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("TFRightDwPnl"));
    header_ = new QLabel(QStringLiteral("关键数据"), this);
    header_->setObjectName(QStringLiteral("lblHeader"));
    header_->setFixedHeight(28);
    ATB_1 = new QToolButton(this);
    ATB_1->setObjectName(QStringLiteral("ATB_1"));
    ATB_1->setText(QStringLiteral("显示"));
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("LSKeys"));
    list_->setColumnCount(2);
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Hides the values again 30 seconds after they were shown. It is single shot, and Toggle
    // starts it anew on each showing; the shown_ test keeps a timeout from revealing values that
    // are already hidden.
    hideTimer_ = new QTimer(this);
    hideTimer_->setInterval(30000);
    hideTimer_->setSingleShot(true);
    connect(hideTimer_, &QTimer::timeout, this, [this] {
        if (shown_)
            Toggle();
    });
    connect(ATB_1, &QToolButton::clicked, this, &TFRightDwPnl::Toggle);
    auto* top = new QHBoxLayout;
    top->setContentsMargins(8, 0, 8, 0);
    top->addWidget(header_, 1);
    top->addWidget(ATB_1);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 4);
    col->setSpacing(0);
    col->addLayout(top);
    col->addWidget(list_);
}

// New data always starts masked, even if the old values were showing, and a running countdown is
// stopped with it. Anything but an object becomes an empty one, so the loops over data_ need no
// type check.
void TFRightDwPnl::SetDataMy(const Json& aData) {
    data_ = aData.is_object() ? aData : Json::object();
    shown_ = false;
    hideTimer_->stop();
    ATB_1->setText(QStringLiteral("显示"));
    ShowRows(false);
}

// Rebuilds the rows from data_ each time. While masked, the list holds only "---" and never the
// value itself. The fixed heights must follow the row count because the vertical scroll bar is
// off.
void TFRightDwPnl::ShowRows(bool visible) {
    list_->clear();
    for (auto it = data_.begin(); it != data_.end(); ++it) {
        auto* item = new QTreeWidgetItem(list_);
        item->setText(0, QString::fromStdString(it.key()));
        item->setText(1,
                      visible ? core::StatusCellText(JsonText(it.value())) : QStringLiteral("---"));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        item->setSizeHint(0, QSize(0, 24));
    }
    const int h = GetMyHeight();
    list_->setFixedHeight(static_cast<int>(data_.size()) * 24 + 2);
    setFixedHeight(h);
    // aMyFr may be this very panel, whose height is already set on the line before.
    if (aMyFr && aMyFr != this)
        aMyFr->setFixedHeight(h);
}

// Rows of 24, the header, 2 pixels of slack in the list and the layout's bottom margin of 4. Three
// entries with the header at 28 give 72 + 28 + 2 + 4 = 106. The 24 has to match the row size in
// ShowRows.
int TFRightDwPnl::GetMyHeight() const {
    return 24 * static_cast<int>(data_.size()) + header_->height() + 2 + 4;
}

// Serves both the button and the timeout. shown_, the button text, the rows and the timer change
// together here, so that they always describe the same state.
void TFRightDwPnl::Toggle() {
    if (!shown_) {
        shown_ = true;
        ATB_1->setText(QStringLiteral("隐藏"));
        ShowRows(true);
        hideTimer_->start();
    } else {
        shown_ = false;
        ATB_1->setText(QStringLiteral("显示"));
        hideTimer_->stop();
        ShowRows(false);
    }
}

void TFRightDwPnl::resizeEvent(QResizeEvent* event) {
    // Keeps 110 pixels for the value column and gives the key column the rest; the max stops a
    // very narrow list from producing a negative width.
    list_->setColumnWidth(0, std::max(0, list_->width() - 110));
    QFrame::resizeEvent(event);
}

// ---- TFRightTopPnl ----

TFRightTopPnl::TFRightTopPnl(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("TFRightTopPnl"));
    text_ = new TileHtmlLabel(this);
    text_->setObjectName(QStringLiteral("lblGreeting"));
    QPalette pal = text_->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    text_->setPalette(pal);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 10, 12, 10);
    col->addWidget(text_);
    QPalette bg = palette();
    bg.setColor(QPalette::Window, QColor("#1E88A8"));
    setPalette(bg);
    // Without this the palette's Window colour would not be painted, and the white greeting would
    // lose its background.
    setAutoFillBackground(true);
    timer_ = new QTimer(this);
    // Refreshes every half hour, which also carries the date past midnight. The constructor only
    // starts the timer, so the label has no text until UpdateDate runs for the first time.
    timer_->setInterval(30 * 60 * 1000);
    connect(timer_, &QTimer::timeout, this, &TFRightTopPnl::UpdateDate);
    timer_->start();
    // The time comes through a replaceable function, so UpdateDate can be run for a chosen moment.
    clock_ = [] { return QDateTime::currentDateTime(); };
}

// The bounds are inclusive and tested in rising order, so each test covers only the hours the
// earlier ones left. Hour 9 fails at 3, 5 and 7 and is caught by the test for 10; hours from 21 on
// reach the last line.
QString TFRightTopPnl::GreetingFor(int h) {
    if (h <= 3)
        return QStringLiteral("凌晨了，充足的睡眠很重要！");
    if (h <= 5)
        return QStringLiteral("天都快亮了，该休息一会了！");
    if (h <= 7)
        return QStringLiteral("早上好，祝您一天工作顺利！");
    if (h <= 10)
        return QStringLiteral("上午好，祝您工作愉快！");
    if (h == 11)
        return QStringLiteral("中午好，该吃午饭了！");
    if (h == 12)
        return QStringLiteral("午安，中午休息一会很必要！");
    if (h <= 15)
        return QStringLiteral("下午好，祝您工作愉快！");
    if (h <= 20)
        return QStringLiteral("傍晚了，祝您晚上有个好心情！");
    return QStringLiteral("晚安，忙碌一天该休息啦！");
}

void TFRightTopPnl::UpdateDate() {
    // The clock is read once, so that greeting and date belong to the same moment even at
    // midnight.
    const QDateTime now = clock_();
    const QDate today = now.date();
    // One packed value carries the lunar date; the year, animal, month and day names below are all
    // derived from it and so cannot disagree.
    const std::uint32_t lunar = LunarDateOf(today);
    const QString html = QStringLiteral("<FONT size=\"12\"><SHAD>") +
                         GreetingFor(now.time().hour()) + QStringLiteral("</SHAD></FONT><BR>") +
                         QStringLiteral("<FONT color=\"#a6e5ed\">") +
                         today.toString(QStringLiteral("yyyy年MM月dd日")) + QStringLiteral("<BR>") +
                         LunarYearName(LunarYearOf(lunar)) + QStringLiteral("(") +
                         LunarAnimalName(LunarYearOf(lunar)) + QStringLiteral(") ") +
                         LunarMonthName(lunar) + LunarDayName(lunar) + QStringLiteral("</FONT>");
    text_->setHtml(html);
}

QString TFRightTopPnl::Html() const {
    return text_->html();
}

} // namespace workspace
