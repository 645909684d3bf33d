/*
 * Shows a frameless welcome dialog whose picture is painted in code, with lines of text fading in
 * over it. The check box writes the "iswv" setting at once when toggled, and WelcomePictureOff
 * reads it back. ShowWelcomePicture opens the dialog whatever that setting says, so a caller that
 * wants to respect it has to ask WelcomePictureOff first.
 */
#include "TFWV.h"

#include "core/cache/ParameterIni.h"

#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace workspace {

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 576;

} // namespace

bool WelcomePictureOff() {
    // Read as text first, so that " True " counts as on after trimming and lowering; other
    // spellings are left to ReadIniBool. The last argument must be the same as in the check box's
    // write, or the two would not share a value.
    const QString s = core::ReadIniString(QStringLiteral("iswv"), 1).trimmed().toLower();
    return s == QLatin1String("true") || core::ReadIniBool(QStringLiteral("iswv"), 1);
}

// Paints from back to front, each shape lying over the earlier ones. The positions of sun and
// hills scale with the size, while the sun's radius, the boxes and the title use fixed pixels and
// suit the dialog's own size.
QPixmap TFWV::Picture(const QSize& size) {
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(0x1F, 0x3B, 0x66));
    sky.setColorAt(1, QColor(0x2B, 0x79, 0xC2));
    p.fillRect(pm.rect(), sky);
    // Rolling hills and a rising sun.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 214, 102, 220));
    p.drawEllipse(QPointF(size.width() * 0.75, size.height() * 0.62), 90, 90);
    QPainterPath hills;
    hills.moveTo(0, size.height());
    hills.cubicTo(size.width() * 0.25, size.height() * 0.55, size.width() * 0.55,
                  size.height() * 0.95, size.width(), size.height() * 0.7);
    hills.lineTo(size.width(), size.height());
    hills.closeSubpath();
    p.setBrush(QColor(0x3C, 0x8D, 0x5A));
    p.drawPath(hills);
    // Boxes stacked as in a small warehouse.
    p.setBrush(QColor(0xC8, 0x93, 0x5A));
    // The lower boxes start at x = 120, 190 and 260, leaving gaps of 10. The upper two, at 155 and
    // 225, are centred over those gaps.
    for (int i = 0; i < 3; ++i)
        p.drawRect(QRectF(120 + i * 70, size.height() - 150, 60, 60));
    p.drawRect(QRectF(155, size.height() - 215, 60, 60));
    p.drawRect(QRectF(225, size.height() - 215, 60, 60));
    // Text is drawn with the pen, which was switched off for the shapes; without a new one the
    // title would not appear.
    p.setPen(QColor(255, 255, 255));
    QFont f = p.font();
    f.setPointSize(40);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 40, size.width(), 80), Qt::AlignCenter, QStringLiteral("QuilloStock"));
    return pm;
}

TFWV::TFWV(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName(QStringLiteral("TFWV"));
    setFixedSize(kWidth, kHeight);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(0, 0, kWidth, kHeight), 10, 10);
    // Cuts the window itself to the rounded shape, so the corners outside it are neither drawn nor
    // clickable.
    setMask(QRegion(corners.toFillPolygon().toPolygon()));
    // Created first so that the text, mark, button and check box, as later siblings, lie above the
    // picture.
    img_Back = new QLabel(this);
    img_Back->setObjectName(QStringLiteral("img_Back"));
    img_Back->setGeometry(0, 0, kWidth, kHeight);
    img_Back->setScaledContents(true);
    // size() is already the full 1024 by 576 here because setFixedSize ran before, so the picture
    // isn't stretched.
    img_Back->setPixmap(Picture(size()));
    const char* const texts[] = {"您陪我成长  我伴您永远", "您给我信任  我给您回报",
                                 "名额仅剩不到一半了哦！"};
    int y = 170;
    for (const char* t : texts) {
        auto* l = new QLabel(QString::fromUtf8(t), this);
        // The label is appended further down, so size() + 1 names the first one "lbl_Line1".
        l->setObjectName(QStringLiteral("lbl_Line%1").arg(lines.size() + 1));
        l->setStyleSheet(QStringLiteral("color:white;font-size:26px;"));
        l->setGeometry(0, y, kWidth, 50);
        l->setAlignment(Qt::AlignCenter);
        auto* fade = new QGraphicsOpacityEffect(l);
        fade->setOpacity(0.0);
        l->setGraphicsEffect(fade);
        lines << l;
        y += 60;
    }
    // The lines fade in one after the other.
    auto* timer = new QTimer(this);
    timer->setInterval(40);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        // Each tick raises only the first line that isn't fully opaque, which makes the lines
        // appear in turn. Steps of 0.05 every 40 ms take about 0.8 seconds a line, some 2.4
        // seconds for the three.
        for (QLabel* l : lines) {
            // The unchecked cast relies on each label in the list having been given an opacity
            // effect above.
            auto* e = static_cast<QGraphicsOpacityEffect*>(l->graphicsEffect());
            if (e->opacity() < 1.0) {
                e->setOpacity(qMin(1.0, e->opacity() + 0.05));
                return;
            }
        }
        // Reached only when no line is left to fade, so the timer doesn't run on while the dialog
        // stays open.
        timer->stop();
    });
    timer->start();
    lbl_Mark = new QLabel(QStringLiteral("<FONT color=\"#FFFF80\">「公测版」</FONT>"), this);
    lbl_Mark->setObjectName(QStringLiteral("lbl_Mark"));
    lbl_Mark->setStyleSheet(QStringLiteral("font-size:18px;"));
    lbl_Mark->setGeometry(kWidth / 2 + 150, 110, 200, 30);
    btn_Close = new QPushButton(QStringLiteral("×"), this);
    btn_Close->setObjectName(QStringLiteral("btn_Close"));
    btn_Close->setGeometry(kWidth - 44, 8, 36, 36);
    btn_Close->setStyleSheet(QStringLiteral(
        "QPushButton{color:white;font-size:22px;background:transparent;border:none;}"));
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::accept);
    chk_NoShow = new QCheckBox(QStringLiteral("不再显示"), this);
    chk_NoShow->setObjectName(QStringLiteral("chk_NoShow"));
    chk_NoShow->setStyleSheet(QStringLiteral("color:white;"));
    chk_NoShow->setGeometry(kWidth - 120, kHeight - 36, 110, 26);
    // Set before the signal is connected, so that showing the stored state doesn't write it back.
    chk_NoShow->setChecked(WelcomePictureOff());
    connect(chk_NoShow, &QCheckBox::toggled, this,
            [](bool on) { core::WriteIniBool(QStringLiteral("iswv"), on, 1); });
    // Centres the dialog in the area that the desktop leaves free on the primary screen. Without a
    // screen the position is left to the window system.
    if (QScreen* s = QGuiApplication::primaryScreen())
        move(s->availableGeometry().center() - rect().center());
}

void ShowWelcomePicture(QWidget* owner) {
    // The dialog lives on the stack, and exec returns only once it is closed, so nothing has to be
    // deleted.
    TFWV dlg(owner);
    dlg.exec();
}

} // namespace workspace
