/*
 * Builds the message box, lays out its text and connects it to the application's message handlers.
 * ShowMessDlg must set the text and kind before the box is shown, because showEvent picks the
 * icon, the buttons and the text layout from them. The buttons close the box with 1 or 7, and
 * ShowDialog turns only 1 into true. InstallMessageDialogs routes information messages to kind 1
 * and questions to kind 0.
 */
#include "TFShowMess.h"

#include "TFShowDlg.h"
#include "core/util/MessageSink.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>

namespace core {

namespace {
constexpr int kLabelLeft = 90;
constexpr int kLabelWidth = 367;
constexpr int kHeight = 170;
const QString kIndent = QStringLiteral("<IND x=\"20\">");
} // namespace

TFShowMess::TFShowMess(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFShowMess"));
    setWindowTitle(QStringLiteral("Quillo"));
    setFixedSize(kLabelLeft + kLabelWidth + 20, kHeight);

    img1 = new QLabel(this);
    img1->setObjectName(QStringLiteral("img1"));
    img1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(48, 48));
    img1->setGeometry(24, 30, 48, 48);
    img2 = new QLabel(this);
    img2->setObjectName(QStringLiteral("img2"));
    img2->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
    img2->setGeometry(24, 30, 48, 48);

    AHL_1 = new QLabel(this);
    AHL_1->setObjectName(QStringLiteral("AHL_1"));
    AHL_1->setTextFormat(Qt::RichText);
    AHL_1->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    AHL_1->setGeometry(kLabelLeft, 10, kLabelWidth, 100);

    AGB_Ok = new QPushButton(QStringLiteral("是[Enter]"), this);
    AGB_Ok->setObjectName(QStringLiteral("AGB_Ok"));
    AGB_Ok->setDefault(true);
    AGB_No = new QPushButton(QStringLiteral("否(Esc]"), this);
    AGB_No->setObjectName(QStringLiteral("AGB_No"));
    // Without auto-default this button does not become the default when it gets the focus, so
    // Enter keeps meaning the Ok button.
    AGB_No->setAutoDefault(false);
    for (QPushButton* b : {AGB_Ok, AGB_No})
        b->setGeometry(0, kHeight - 48, 100, 32);

    connect(AGB_Ok, &QPushButton::clicked, this, [this] { done(1); });
    connect(AGB_No, &QPushButton::clicked, this, [this] { done(7); });
}

void TFShowMess::reject() {
    // Esc is the No button of a question; any other way out is neither Yes nor OK.
    done(DlgType == 0 ? 7 : 2);
}

void TFShowMess::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // A spontaneous show comes from the window system, such as a restore after minimising; the box
    // is already laid out then.
    if (e->spontaneous())
        return;
    setWindowOpacity(240.0 / 255.0);
    const int cw = width();
    const int bw = AGB_Ok->width();
    if (DlgType != 0) {
        AGB_No->hide();
        img1->hide();
        img2->show();
        AGB_Ok->move(qRound((cw - bw) / 2.0), AGB_Ok->y());
    } else {
        AGB_No->show();
        img1->show();
        img2->hide();
        // The buttons sit at one and three quarters of the free width. With a box of 477 and
        // buttons of 100 the free width is 377, so they land at x = 94 and 283; a lone button goes
        // to 189.
        AGB_Ok->move(qRound((cw - bw) / 4.0), AGB_Ok->y());
        AGB_No->move(qRound(3.0 * (cw - bw) / 4.0), AGB_No->y());
    }
    QString text = LayoutMessText(pMessText);
    if (text.startsWith(kIndent)) {
        // Qt's rich text has no indent tag: the label indents instead.
        text.remove(0, kIndent.size());
        AHL_1->setIndent(20);
    } else {
        AHL_1->setIndent(0);
    }
    AHL_1->setText(text);
    AGB_Ok->setFocus();
}

QString LayoutMessText(const QString& html) {
    QString out;
    int visibleInLine = 0;
    int visibleTotal = 0;
    for (int i = 0; i < html.size(); ++i) {
        if (html[i] == QLatin1Char('<')) {
            const int close = int(html.indexOf(QLatin1Char('>'), i + 1));
            // A tag that is never closed runs to the end of the text and is copied whole, without
            // being counted.
            const int end = close < 0 ? int(html.size()) - 1 : close;
            const QString tag = html.mid(i, end - i + 1);
            out += tag;
            if (tag.compare(QLatin1String("<BR>"), Qt::CaseInsensitive) == 0 ||
                tag.compare(QLatin1String("<BR/>"), Qt::CaseInsensitive) == 0 ||
                tag.compare(QLatin1String("<BR />"), Qt::CaseInsensitive) == 0)
                visibleInLine = 0;
            i = end;
            continue;
        }
        // The test comes before the next visible character is added, so a line of exactly 20
        // characters at the end of the text gets no trailing break.
        if (visibleInLine == 20) {
            out += QStringLiteral("<BR>");
            visibleInLine = 0;
        }
        // An entity (escaped outside text) is one visible character and is never split.
        if (html[i] == QLatin1Char('&')) {
            const int semi = int(html.indexOf(QLatin1Char(';'), i + 1));
            // An ampersand counts as an entity only if a semicolon follows within 8 positions with
            // something in between; otherwise it is an ordinary character. For &amp; the distance
            // is 4.
            if (semi > i + 1 && semi - i <= 8) {
                out += html.mid(i, semi - i + 1);
                ++visibleInLine;
                ++visibleTotal;
                i = semi;
                continue;
            }
        }
        out += html[i];
        ++visibleInLine;
        ++visibleTotal;
    }
    // The count covers the whole text, not one line, so an empty message is indented too.
    // showEvent strips this marker again and sets the label's indent.
    if (visibleTotal < 8)
        out.prepend(kIndent);
    return out;
}

bool ShowMessDlg(QWidget* parent, const QString& html, int kind) {
    QWidget* owner = parent ? parent->window() : nullptr;
    // The box is a child of the owner's window and may die with it while the dialog runs; the
    // QPointer then makes the delete below harmless.
    QPointer<TFShowMess> box = new TFShowMess(owner);
    box->PareForm = parent;
    box->pMessText = html;
    box->DlgType = kind;
    const bool ok = ShowDialog(parent, box);
    delete box.data();
    return ok;
}

void InstallMessageDialogs() {
    SetInfoMessageHandler([](QWidget* owner, const QString& text) {
        ShowMessDlg(owner, text, 1);
        QApplication::processEvents();
    });
    SetAskMessageHandler([](QWidget* owner, const QString& text) {
        const bool yes = ShowMessDlg(owner, text, 0);
        QApplication::processEvents();
        return yes;
    });
}

} // namespace core
