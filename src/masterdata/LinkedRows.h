#pragma once
// What the partner dialogs' edit grids share: a drop-down editor for a column and the rows that
// carry the "add" and "del" links, the last of which always stands ready for a new entry.
#include <QStringList>
#include <QStyledItemDelegate>

namespace platform {
class QuilloGrid;
}

namespace masterdata {

// A column edited by choosing one of a fixed list of texts.
class ComboColumnDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ComboColumnDelegate(QStringList items, QObject* parent);
    void SetItems(const QStringList& items) { items_ = items; }
    const QStringList& Items() const { return items_; }
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

private:
    QStringList items_;
};

// Draws the pictures of the links these grids use ("add", "del", "hf"), once.
void RegisterEditRowPictures();
// The links "add" and "del", centred.
QString AddDelLinks();
// Writes the row numbers into column 0.
void RenumberRows(platform::QuilloGrid* grid);
// Gives the last row the links in linkCol: the first row when it has none yet, else a new
// row appended. Returns the row.
int AddLinkedRow(platform::QuilloGrid* grid, int linkCol);
// Removes a data row; the only data row is cleared instead (and gets its links back).
void RemoveLinkedRow(platform::QuilloGrid* grid, int row, int linkCol);

} // namespace masterdata
