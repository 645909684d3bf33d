#pragma once
// In-place editors of a QuilloGrid, one kind per cell as the screen decides: plain text, number,
// a text with a button, or a drop-down list. The screen also decides the text an editor starts
// with, the colours and font of each cell, and sees every key before the editor does.
#include "NumberBounds.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>

class QKeyEvent;
class QLineEdit;
class QComboBox;
class QStyledItemDelegate;

namespace platform {

class QuilloGrid;

enum class GridEditorKind { None, Plain, Number, Button, List };

struct GridEditorChoice {
    GridEditorKind kind = GridEditorKind::None;
    QStringList items; // the entries of a drop-down list
    NumberRange range; // what a number editor takes (no bound by default)
};

struct GridCellStyle {
    QColor background;
    QColor text;
    bool italic = false;
    bool strikeOut = false;
    // The text colour holds on a selected cell too (a mark that must stay in sight), drawn on a
    // light tint of the selection; otherwise a selected cell takes the selection's own text
    // colour, readable on its background.
    bool textWhenSelected = false;
    // Lines drawn over the cell's bottom and left edges (none when invalid).
    QColor bottomBorder;
    QColor leftBorder;
    int borderWidth = 1;
};

class GridEditors : public QObject {
    Q_OBJECT
public:
    explicit GridEditors(QuilloGrid* grid);
    ~GridEditors() override;

    using EditorProvider = std::function<GridEditorChoice(int col, int row)>;
    using EditTextProvider = std::function<QString(int col, int row, const QString& cell)>;
    using StyleProvider = std::function<GridCellStyle(int col, int row)>;
    // Sees every key pressed in the grid or in its open editor first; true swallows the key.
    // kind is the open editor's kind (None when the grid itself has the key).
    using KeyHook = std::function<bool(int col, int row, QKeyEvent* ev, GridEditorKind kind)>;

    void SetEditorProvider(EditorProvider p) { editorProvider_ = std::move(p); }
    void SetEditTextProvider(EditTextProvider p) { editTextProvider_ = std::move(p); }
    void SetStyleProvider(StyleProvider p);
    void SetKeyHook(KeyHook hook) { keyHook_ = std::move(hook); }
    // Re-applies the style to every column (after the grid's columns were rebuilt).
    void ApplyStyle();

    // Moves the current cell and opens its editor when the cell is editable and has one; a list
    // opened by a click drops at once. False when no editor opened.
    bool EditCell(int col, int row, bool byClick = false);
    // Moves the current cell without opening an editor.
    void SetCurrentCell(int col, int row);
    // Closes the open editor, writing its text into the cell first when commit is true.
    void CloseEditor(bool commit = true);

    bool IsEditing() const { return editor_ != nullptr; }
    int EditCol() const { return editCol_; }
    int EditRow() const { return editRow_; }
    GridEditorKind EditKind() const { return editKind_; }
    QWidget* Editor() const { return editor_; }
    QString EditorText() const;
    void SetEditorText(const QString& text);
    int CurrentCol() const;
    int CurrentRow() const;

signals:
    void editChanged(int col, int row, const QString& text);
    void editDone(int col, int row);
    void cellChanging(int fromCol, int fromRow, int toCol, int toRow);
    void buttonClicked(int col, int row);

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    bool HandleKey(QKeyEvent* ev, bool inEditor);
    void PlaceEditor();
    void Move(int dRow);

    QuilloGrid* grid_;
    QPointer<QWidget> editor_;
    QLineEdit* line_ = nullptr;
    QComboBox* combo_ = nullptr;
    GridEditorKind editKind_ = GridEditorKind::None;
    int editCol_ = -1;
    int editRow_ = -1;
    bool closing_ = false;
    EditorProvider editorProvider_;
    EditTextProvider editTextProvider_;
    StyleProvider styleProvider_;
    KeyHook keyHook_;
    QStyledItemDelegate* styleDelegate_ = nullptr;
};

} // namespace platform
