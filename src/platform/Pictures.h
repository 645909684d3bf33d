#pragma once
// The client's own small picture set (SVG in the resources, 16 x 16 design size): the links of
// grid cells (<IMG src="add"> and the rest), the navigation items, the screen tabs and the
// dialog header. Names are matched case-insensitively; "下箭头" and "左" are the arrows.
#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QStringList>

namespace platform {

bool HasPicture(const QString& name);
// The picture drawn at size x size device-independent pixels; null when the name is unknown.
QPixmap NamedPicture(const QString& name, int size = 16);
QIcon NamedIcon(const QString& name);
QStringList PictureNames();
// The resource path of a picture (":/pictures/....svg"); "" when unknown.
QString PicturePath(const QString& name);

// A named set of pictures that HTML labels refer to by name (the dialog base's container).
class PictureContainer : public QObject {
    Q_OBJECT
public:
    PictureContainer(const QStringList& names, QObject* parent);
    QStringList Names() const { return names_; }
    // Null when the name is not held here (case-insensitive).
    QPixmap Picture(const QString& name, int size = 16) const;
    // The HTML with the src of every <IMG> this container holds turned into a path a rich-text
    // label can load.
    QString Html(const QString& html) const;

private:
    QStringList names_;
};

} // namespace platform
