/*
 * Keeps edit grids usable row by row: adding and removing go through AddLinkedRow and
 * RemoveLinkedRow, which renumber column 0 and leave at least one data row with its links. The
 * combo delegate is independent of this; Qt calls its three methods to open, fill and read back a
 * cell's drop-down.
 */
#include "LinkedRows.h"

#include "core/util/UColumnDef.h"
#include "platform/QuilloGrid.h"

#include "workspace/UBaseGrid.h"

#include <QComboBox>
#include <QPainter>

namespace masterdata {

ComboColumnDelegate::ComboColumnDelegate(QStringList items, QObject* parent)
    : QStyledItemDelegate(parent), items_(std::move(items)) {}

QWidget* ComboColumnDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                           const QModelIndex&) const {
    // The items are copied into the new combo, so SetItems takes effect with the next editor and
    // not in one already open.
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("CellCombo"));
    combo->addItems(items_);
    return combo;
}

void ComboColumnDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* combo = static_cast<QComboBox*>(editor);
    // findText gives -1 for a text that is not in the list. The combo then shows no choice, and
    // setModelData would store an empty text.
    combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString()));
}

void ComboColumnDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                       const QModelIndex& index) const {
    model->setData(index, static_cast<QComboBox*>(editor)->currentText(), Qt::EditRole);
}

void RegisterEditRowPictures() {
    workspace::RegisterRowActionPictures();
    // The lambda runs on the first call only. It paints a QPixmap, so the application object must
    // exist by then.
    static const bool done = [] {
        // The undo of a delete mark: a small blue return arrow.
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0x2B, 0x57, 0x9A), 2));
        // Qt counts angles in sixteenths of a degree: from the top (90) clockwise through 270
        // degrees, ending at the left.
        p.drawArc(3, 3, 10, 10, 90 * 16, -270 * 16);
        p.drawLine(8, 3, 11, 1);
        p.drawLine(8, 3, 11, 6);
        // The painter has to let go of the pixmap before it is handed on.
        p.end();
        platform::QuilloGrid::RegisterPicture(QStringLiteral("hf"), pm);
        return true;
    }();
    (void)done;
}

QString AddDelLinks() {
    return QStringLiteral("<P align=\"center\">") + core::HtmlBtnLink(core::htAdd) +
           QStringLiteral(" ") + core::HtmlBtnLink(core::htDel) + QStringLiteral("</P>");
}

void RenumberRows(platform::QuilloGrid* grid) {
    for (int r = grid->FirstDataRow(); r <= grid->LastDataRow(); ++r)
        grid->SetCell(0, r, QString::number(r - grid->FirstDataRow() + 1));
}

int AddLinkedRow(platform::QuilloGrid* grid, int linkCol) {
    int row = grid->FirstDataRow();
    // A grid without data rows gets one; a first row without links is taken as it is, and
    // otherwise a row is appended.
    if (grid->LastDataRow() < row)
        grid->InsertRows(row, 1);
    else if (!grid->Cell(linkCol, row).isEmpty()) {
        row = grid->LastDataRow() + 1;
        grid->InsertRows(row, 1);
    }
    grid->SetCell(linkCol, row, AddDelLinks());
    RenumberRows(grid);
    return row;
}

void RemoveLinkedRow(platform::QuilloGrid* grid, int row, int linkCol) {
    if (!grid->IsDataRow(row))
        return;
    if (grid->FirstDataRow() == grid->LastDataRow()) {
        for (int c = 0; c < grid->ColCount(); ++c)
            grid->SetCell(c, row, QString());
    } else {
        grid->RemoveRows(row, 1);
    }
    // Clearing the only row wiped its links too, and without them the user would have no link to
    // add a row.
    if (grid->Cell(linkCol, grid->FirstDataRow()).isEmpty())
        grid->SetCell(linkCol, grid->FirstDataRow(), AddDelLinks());
    RenumberRows(grid);
}

} // namespace masterdata
