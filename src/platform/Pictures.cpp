/*
 * Resolves picture names to SVG files in the built-in resources and renders them as pixmaps and
 * icons for the screen's pixel ratio. Lookups by name go through PicturePath, which registers the
 * resources on first use, normalises the name and returns an empty string when nothing matches;
 * callers turn that into a null pixmap or icon. Rendered pixmaps stay in a cache shared by all
 * callers. PictureContainer narrows the set to its own names and rewrites image tags in HTML to
 * resource paths.
 */
#include "Pictures.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <mutex>

// Resources of a static library are registered by hand, outside any namespace.
static void InitPictureResources() {
    Q_INIT_RESOURCE(pictures);
}

namespace platform {

namespace {

QString Key(const QString& name) {
    const QString n = name.trimmed().toLower();
    if (n == QStringLiteral("下箭头"))
        return QStringLiteral("down");
    if (n == QStringLiteral("左"))
        return QStringLiteral("left");
    return n;
}

void EnsureResources() {
    static std::once_flag once;
    std::call_once(once, [] { InitPictureResources(); });
}

} // namespace

QString PicturePath(const QString& name) {
    EnsureResources();
    const QString key = Key(name);
    // A name with a slash counts as unknown, so a lookup stays inside the one picture folder.
    if (key.isEmpty() || key.contains(QLatin1Char('/')))
        return {};
    const QString path = QStringLiteral(":/pictures/") + key + QStringLiteral(".svg");
    return QFile::exists(path) ? path : QString();
}

bool HasPicture(const QString& name) {
    return !PicturePath(name).isEmpty();
}

QPixmap NamedPicture(const QString& name, int size) {
    const QString path = PicturePath(name);
    if (path.isEmpty() || size <= 0)
        return {};
    const qreal dpr = qApp ? qApp->devicePixelRatio() : 1.0;
    static QHash<QString, QPixmap> cache;
    const QString cacheKey = path + QLatin1Char('@') + QString::number(size * dpr);
    if (auto it = cache.constFind(cacheKey); it != cache.constEnd())
        return *it;
    QSvgRenderer svg(path);
    // A size of 16 at a ratio of 1.25 gives 20 pixels; a product that rounds to 0 still gives one.
    const int px = qMax(1, qRound(size * dpr));
    QPixmap pm(px, px);
    pm.fill(Qt::transparent);
    {
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        svg.render(&p, QRectF(0, 0, px, px));
    }
    // Set after drawing: with the ratio already set, the painter would scale its coordinates and
    // the px-sized rectangle would run past the pixmap.
    pm.setDevicePixelRatio(dpr);
    cache.insert(cacheKey, pm);
    return pm;
}

QIcon NamedIcon(const QString& name) {
    const QString path = PicturePath(name);
    if (path.isEmpty())
        return {};
    QIcon icon;
    for (int s : {16, 24, 32, 48})
        icon.addPixmap(NamedPicture(name, s));
    return icon;
}

QStringList PictureNames() {
    EnsureResources();
    QStringList names;
    for (const QString& f : QDir(QStringLiteral(":/pictures")).entryList({"*.svg"}))
        names << f.chopped(4);
    return names;
}

PictureContainer::PictureContainer(const QStringList& names, QObject* parent)
    : QObject(parent), names_(names) {
    setObjectName(QStringLiteral("PC_Base"));
}

QPixmap PictureContainer::Picture(const QString& name, int size) const {
    for (const QString& n : names_)
        if (Key(n) == Key(name))
            return NamedPicture(n, size);
    return {};
}

QString PictureContainer::Html(const QString& html) const {
    static const QRegularExpression img(QStringLiteral("(<IMG\\s+src=\")([^\"]*)(\")"),
                                        QRegularExpression::CaseInsensitiveOption);
    QString out;
    qsizetype last = 0;
    auto it = img.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        out += html.mid(last, m.capturedStart() - last);
        QString src = m.captured(2);
        // An src that matches none of the held names is written back unchanged.
        for (const QString& n : names_)
            if (Key(n) == Key(src)) {
                src = PicturePath(n);
                break;
            }
        out += m.captured(1) + src + m.captured(3);
        last = m.capturedEnd();
    }
    return out + html.mid(last);
}

} // namespace platform
