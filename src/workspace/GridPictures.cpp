#include "GridPictures.h"

#include <platform/QuilloGrid.h>

#include <QFont>
#include <QPainter>
#include <QPixmap>

namespace workspace {

using platform::QuilloGrid;

// The pictures the row-action links name, drawn once: a coloured badge with a sign.
void RegisterActionPictures() {
    static bool done = false;
    if (done)
        return;
    done = true;
    struct Pic {
        const char* name;
        const char* sign;
        QColor color;
    };
    const Pic pics[] = {
        {"add", "+", QColor(0x2E, 0x9E, 0x4F)},
        {"del", "×", QColor(0xD9, 0x3A, 0x3A)},
        {"edt", "✎", QColor(0x2F, 0x7B, 0xC8)},
        {"cp", "⧉", QColor(0x6A, 0x5A, 0xCD)},
        {"lock", "⊘", QColor(0x99, 0x99, 0x99)},
        {"ulck", "✓", QColor(0x2E, 0x9E, 0x4F)},
        {"clockuser", "!", QColor(0xD9, 0x3A, 0x3A)},
        {"k", "K", QColor(0x2F, 0x7B, 0xC8)},
        {"g", "G", QColor(0x2F, 0x7B, 0xC8)},
        {"t", "T", QColor(0x2F, 0x7B, 0xC8)},
        {"pass", "P", QColor(0xE0, 0x8A, 0x1E)},
        {"cz", "↺", QColor(0xE0, 0x8A, 0x1E)},
        {"lk", "⇅", QColor(0x6A, 0x5A, 0xCD)},
        {"hf", "↶", QColor(0x2E, 0x9E, 0x4F)},
        {"zh", "⇄", QColor(0x2F, 0x7B, 0xC8)},
        // The audited and the return marks of the document lists.
        {"sh", "审", QColor(0x2E, 0x9E, 0x4F)},
        {"th", "退", QColor(0xD9, 0x3A, 0x3A)},
    };
    for (const Pic& p : pics) {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter painter(&pm);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(p.color);
        painter.setPen(Qt::NoPen);
        painter.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
        painter.setPen(Qt::white);
        QFont f = painter.font();
        f.setPixelSize(12);
        f.setBold(true);
        painter.setFont(f);
        painter.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::fromUtf8(p.sign));
        painter.end();
        QuilloGrid::RegisterPicture(QString::fromLatin1(p.name), pm);
    }
}

} // namespace workspace
