// Every dialog built so far, at the default font and at 150 %: each label, check box and radio
// button shows its text whole. With QUILLO_SHOTS_DIR set, each window is also saved as a PNG.
#include "core/dialogs/TFBase.h"
#include "core/dialogs/TFHelpDlg.h"
#include "core/dialogs/TFInputDlg.h"
#include "core/dialogs/TFShowMess.h"
#include "core/dialogs/TFSingleSelect.h"
#include "core/gateway/UDataServer.h"
#include "core/login/TFConfigB.h"
#include "core/login/TFPass.h"
#include "core/login/ULogin.h"
#include "core/util/MessageSink.h"
#include "workspace/TFMain.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <functional>
#include <memory>

using namespace core;

namespace {

// A window is described by a function that builds it, so nothing is constructed until the test has
// set the font for that row.
struct Window {
    QString name;
    std::function<QWidget*()> make;
};

// The data function takes the names from this list and the test takes the window at the same
// index, so the order must be the same on each call. The caller owns what make returns.
QList<Window> Windows() {
    return {
        {"login", [] { return new TFLogin(false); }},
        {"relogin", [] { return new TFLogin(true); }},
        {"changepass", [] { return new TFPass(nullptr); }},
        {"configb", [] { return new TFConfigB(nullptr); }},
        {"input",
         [] {
             // Clipped passes over empty labels, so the dialogs whose texts come from their caller
             // get sample texts here; otherwise there might be nothing to measure.
             auto* d = new TFInputDlg(nullptr);
             d->AHL_2->setText(QStringLiteral("请输入新模板的名称"));
             d->lbl_MC->setText(QStringLiteral("模板名称"));
             return d;
         }},
        {"help",
         [] {
             auto* d = new TFHelpDlg(nullptr);
             d->AHL_1->setText(QStringLiteral("<B>使用帮助</B>"));
             d->HTC_1->setHtml(QStringLiteral("进货单：先选供应商，再录入商品。"));
             return d;
         }},
        {"singleselect",
         [] {
             auto* d = new TFSingleSelect(nullptr);
             d->Load(QStringLiteral("老板,销售,采购,财务,库管"), QStringLiteral("销售"));
             return d;
         }},
        {"message",
         [] {
             auto* d = new TFShowMess(nullptr);
             d->pMessText = QStringLiteral("确定要删除这张单据吗？删除后不能恢复。");
             d->DlgType = 0;
             return d;
         }},
        {"mainwindow",
         [] {
             auto* w = new workspace::TFMain;
             w->resize(1280, 800);
             return w;
         }},
    };
}

// The text a control must show, and the room it has for it ("" when it wraps or has none).
bool Clipped(QWidget* w, QString* what) {
    // Controls on a page that is not current are invisible and skipped here, which is why the test
    // turns to each login page in turn.
    if (!w->isVisible())
        return false;
    if (auto* l = qobject_cast<QLabel*>(w)) {
        // A wrapped label has no single width to compare with, and an empty or picture label has
        // no text to lose.
        if (l->wordWrap() || l->text().isEmpty() || !l->pixmap().isNull())
            return false;
        // A sibling drawn over the label (an edit beside it) hides part of its text.
        if (QWidget* parent = l->parentWidget()) {
            // Siblings share their parent's coordinates, so their rectangles can be compared
            // directly. Separate windows with the same parent are left out, as they do not lie
            // within it.
            for (QObject* o : parent->children()) {
                auto* s = qobject_cast<QWidget*>(o);
                if (!s || s == l || !s->isVisible() || s->isWindow())
                    continue;
                const QRect overlap = s->geometry() & l->geometry();
                // An overlap one pixel wide or high is tolerated. A label covering x 10 to 59 may
                // meet an edit that starts at 59, but one starting at 58 counts as covering it
                // when they also share more than one row.
                if (overlap.width() > 1 && overlap.height() > 1) {
                    *what = QString("label %1 \"%2\" covered by %3")
                                .arg(l->objectName(), l->text(), s->objectName());
                    return true;
                }
            }
        }
        const QSize need = l->sizeHint();
        // One pixel of slack for rounding: a label that needs 100 passes at 99 and is reported at
        // 98.
        if (l->width() + 1 >= need.width() && l->height() + 1 >= need.height())
            return false;
        *what = QString("label %1 \"%2\" %3x%4 needs %5x%6")
                    .arg(l->objectName(), l->text())
                    .arg(l->width())
                    .arg(l->height())
                    .arg(need.width())
                    .arg(need.height());
        return true;
    }
    // Just the width is compared for these two. Their size hint includes the indicator beside the
    // text, so it is the room for both.
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
        auto* b = static_cast<QAbstractButton*>(w);
        const QSize need = b->sizeHint();
        if (b->width() + 1 >= need.width())
            return false;
        *what = QString("%1 \"%2\" %3 needs %4")
                    .arg(b->objectName(), b->text())
                    .arg(b->width())
                    .arg(need.width());
        return true;
    }
    return false;
}

} // namespace

class TstDialogLayout : public QObject {
    Q_OBJECT
    QTemporaryDir programDir;
    // Each row scales from this font. Scaling the current one instead would compound: 9 points
    // would become 13.5 and then 20.25.
    QFont baseFont;

private slots:
    void initTestCase() {
        qputenv("QUILLO_PROGRAM_DIR", programDir.path().toUtf8());
        // No service here: every request is answered at once as failed, so nothing waits.
        SetLocalAnswerHook([](const std::string&, std::string&, bool& ok) {
            ok = false;
            return true;
        });
        // Failed requests can lead to messages; swallowing them keeps a message from getting in
        // the way of the window being measured.
        SetInfoMessageHandler([](QWidget*, const QString&) {});
        baseFont = QApplication::font();
    }
    // Runs after each row, also after a failed one, so the enlarged font does not reach the next
    // row.
    void cleanup() { QApplication::setFont(baseFont); }

    void everyTextShowsWhole_data() {
        QTest::addColumn<int>("window");
        QTest::addColumn<double>("scale");
        const auto list = Windows();
        // Gives two rows for each window, holding its index rather than the window itself, since a
        // row is built long before the window is needed.
        for (int i = 0; i < list.size(); ++i) {
            QTest::addRow("%s 100%%", qPrintable(list[i].name)) << i << 1.0;
            QTest::addRow("%s 150%%", qPrintable(list[i].name)) << i << 1.5;
        }
    }
    void everyTextShowsWhole() {
        QFETCH(int, window);
        QFETCH(double, scale);
        QFont f = baseFont;
        // A font set in pixels reports a point size of -1, so its pixel size is scaled instead: 13
        // pixels at 1.5 give 19.5, rounded to 20.
        if (f.pointSizeF() > 0)
            f.setPointSizeF(f.pointSizeF() * scale);
        else
            f.setPixelSize(qRound(f.pixelSize() * scale));
        // Set before the window is made, so its constructor already lays out with the enlarged
        // font.
        QApplication::setFont(f);
        const Window w = Windows()[window];
        std::unique_ptr<QWidget> top(w.make());
        top->setAttribute(Qt::WA_DontShowOnScreen, false);
        QStringList clipped;
        // Every page of a paged window (the login's four pages) is looked at.
        auto* pages = top->findChild<QStackedWidget*>();
        // Pages are walked for the login windows alone. Any other window is looked at once as it
        // opens, even if it contains a stacked widget.
        const int pageCount = pages && top->inherits("core::TFLogin") ? pages->count() : 1;
        top->show();
        // Until the window is exposed, visibility and sizes are not final and Clipped would judge
        // a layout that nobody sees.
        QVERIFY(QTest::qWaitForWindowExposed(top.get()));
        for (int p = 0; p < pageCount; ++p) {
            if (pageCount > 1)
                pages->setCurrentIndex(p);
            // Lets the event loop lay out and paint the page that has just become current before
            // it is measured.
            QTest::qWait(20);
            for (QWidget* c : top->findChildren<QWidget*>()) {
                QString what;
                if (Clipped(c, &what))
                    clipped << what;
            }
            // Pictures are saved whether or not texts are clipped, so a failing window can be
            // looked at. The second login page at the larger font is named login-page1-150.png.
            const QByteArray dir = qgetenv("QUILLO_SHOTS_DIR");
            if (!dir.isEmpty()) {
                QString file = w.name;
                if (pageCount > 1)
                    file += QString("-page%1").arg(p);
                if (scale != 1.0)
                    file += "-150";
                top->grab().save(QDir(QString::fromUtf8(dir)).filePath(file + ".png"));
            }
        }
        // Checked after all pages, so one failure lists every clipped control of the window
        // together.
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join("\n")));
    }
};

QTEST_MAIN(TstDialogLayout)
#include "tst_dialog_layout.moc"
