/*
 * Gives the list dialogs their common parts: reading JSON replies, building the grid and the
 * dialog frame, and link cells written as small HTML texts. Links and keys share action words: a
 * link can carry "add" as its href and the plus key passes the same word, so one click handler can
 * serve both. NewListGrid registers the pictures first, so that the links can refer to them by
 * name.
 */
#include "MasterDataCommon.h"
#include <platform/Pictures.h>

#include "core/dialogs/TFBase.h"
#include "wire/Json.h"
#include "workspace/UBaseGrid.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

namespace masterdata {

namespace {

// Passes key presses to a function and swallows those it returns true for; other events take the
// normal way.
class KeyFilter : public QObject {
public:
    KeyFilter(QObject* parent, std::function<bool(QKeyEvent*)> handler)
        : QObject(parent), handler_(std::move(handler)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The type is tested first because the cast is valid only for key events. The handler must
        // not be empty, as calling an empty std::function throws.
        if (event->type() == QEvent::KeyPress && handler_(static_cast<QKeyEvent*>(event)))
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(QKeyEvent*)> handler_;
};

QPixmap Picture(const QColor& color, const QString& mark, bool light) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(color);
    g.setBrush(light ? QColor(Qt::white) : color);
    // The half pixel puts the one-pixel outline on whole pixels and keeps it inside the 16 by 16
    // picture.
    g.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    g.setPen(light ? color : QColor(Qt::white));
    QFont f = g.font();
    f.setPixelSize(12);
    f.setBold(true);
    g.setFont(f);
    g.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, mark);
    return p;
}

} // namespace

// A missing key and a row that is not an object both give an empty text, so the caller cannot tell
// them apart.
QString JField(const Json& row, const char* key) {
    if (!row.is_object())
        return {};
    const auto it = row.find(key);
    return it == row.end() ? QString() : QString::fromStdString(wire::ValueText(*it));
}

// A text that cannot be parsed becomes a null value, for which JField returns empty texts.
Json ParseReply(const std::string& text) {
    const wire::ParseResult r = wire::ParseLenient(text);
    return r.ok ? r.value : Json();
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

std::string S(const QString& s) {
    return s.toStdString();
}

platform::QuilloGrid* NewListGrid(QWidget* parent, const char* name, int cols) {
    RegisterLinkPictures();
    auto* g = new platform::QuilloGrid(parent);
    g->setObjectName(QString::fromLatin1(name));
    g->SetColCount(cols);
    g->SetFixedRows(1);
    // One heading row and one blank data row.
    g->SetRowCount(2);
    g->View()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return g;
}

// The filter is a child of the grid and is deleted with it. Each call installs a further filter,
// and Qt asks the one installed last first.
void OnGridKeys(platform::QuilloGrid* grid, std::function<bool(QKeyEvent*)> handler) {
    grid->View()->installEventFilter(new KeyFilter(grid, std::move(handler)));
}

void OnGridAddDeleteKeys(platform::QuilloGrid* grid,
                         std::function<void(int row, const QString& href)> click) {
    OnGridKeys(grid, [grid, click = std::move(click)](QKeyEvent* e) {
        const int row = grid->CurrentRow();
        // Leaves out the heading row, the first column and the case of no current cell, whose
        // column is -1.
        if (row <= 0 || grid->View()->currentIndex().column() <= 0)
            return false;
        // "=" counts as plus because on many keyboards it is the same key without Shift. Comparing
        // the text also covers the number pad.
        if (e->text() == QLatin1String("+") || e->text() == QLatin1String("=")) {
            click(row, QStringLiteral("add"));
            return true;
        }
        if (e->text() == QLatin1String("-")) {
            click(row, QStringLiteral("del"));
            return true;
        }
        return false;
    });
}

QString Link(const QString& action, const QString& image, const QString& text) {
    // The three texts are put in with one arg() call, so a "%1" inside one of them is not replaced
    // again.
    return QStringLiteral("<A href=\"%1\"><IMG src=\"%2\">%3</A>").arg(action, image, text);
}

QString CenterLinks(const QStringList& links) {
    return QStringLiteral("<P align=\"center\">") + links.join(QLatin1Char(' ')) +
           QStringLiteral("</P>");
}

void RegisterLinkPictures() {
    // NewListGrid comes here for every grid; the flag limits the drawing to the first call.
    static bool done = false;
    if (done)
        return;
    done = true;
    workspace::RegisterRowActionPictures();
    // The outlined forms the warehouse list draws on every row.
    const struct {
        const char* name;
        QColor color;
        const char* mark;
    } pics[] = {{"addx", QColor(0x2E, 0x9E, 0x4F), "+"},
                {"delx", QColor(0xD9, 0x3A, 0x3A), "×"},
                {"lockx", QColor(0x99, 0x99, 0x99), "⊘"},
                {"ulckx", QColor(0x2E, 0x9E, 0x4F), "✓"}};
    for (const auto& p : pics)
        platform::QuilloGrid::RegisterPicture(QString::fromLatin1(p.name),
                                              Picture(p.color, QString::fromUtf8(p.mark), true));
    // No font on the machine may have the pencil sign: the picture set's pencil instead.
    platform::QuilloGrid::RegisterPicture(QStringLiteral("edtx"),
                                          platform::NamedPicture(QStringLiteral("edt")));
}

// Needs a dialog whose panels and buttons already exist. The new button belongs to APNL_3, and the
// caller connects its click.
QToolButton* SetUpListDialog(core::TFBase* dlg, const char* name, const QString& title, int width,
                             int height, const char* refreshName) {
    dlg->setObjectName(QString::fromLatin1(name));
    dlg->setWindowTitle(title);
    dlg->AHL_2->setText(title);
    dlg->resize(width, height);
    dlg->btn1->hide();
    dlg->AHL_Hint->hide();
    auto* refresh = new QToolButton(dlg->APNL_3);
    refresh->setObjectName(QString::fromLatin1(refreshName));
    refresh->setText(QStringLiteral("刷新"));
    refresh->setToolTip(QStringLiteral("刷新数据"));
    // In a panel with another kind of layout, or none, the button still exists but is not placed
    // by it.
    if (auto* l = qobject_cast<QHBoxLayout*>(dlg->APNL_3->layout()))
        l->addWidget(refresh);
    return refresh;
}

} // namespace masterdata
