#pragma once
// Shaping windows and filling tree controls from the category tree JSON
// ([{text, nodes:[...]}, ...], to any depth).
#include <QComboBox>
#include <QDateEdit>
#include <QString>
#include <functional>
#include <initializer_list>
#include <nlohmann/json.hpp>

class QEvent;
class QLabel;
class QStandardItem;
class QToolButton;
class QStandardItemModel;
class QTreeView;
class QTreeWidget;
class QTreeWidgetItem;

namespace core {

using Json = nlohmann::ordered_json;

// A combo box whose drop-down is a tree. Its text and its selected node are kept apart: the
// text is what the box shows, the node what the user last picked in the tree.
class TreeComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TreeComboBox(QWidget* parent = nullptr);
    QStandardItemModel* treeModel() const { return model_; }
    QTreeView* treeView() const { return tree_; }
    void clearTree();
    QString text() const;
    void setText(const QString& text);
    QStandardItem* selectedNode() const { return selected_; }
    void selectNode(QStandardItem* node); // also shows its caption

private:
    QStandardItemModel* model_;
    QTreeView* tree_;
    QStandardItem* selected_ = nullptr;
};

// Rounded-rectangle shape over the window's area with corner ellipses of w x h.
void SetFormRoundRgn(QWidget* window, int w, int h);

// A tool button with its object name, as the screens' bars build them.
QToolButton* NamedToolButton(const char* name, const QString& text, QWidget* parent);
// A date box as the screens' heads have it: yyyy-MM-dd with a calendar, set to `date` when valid.
QDateEdit* NamedDateBox(const char* name, QWidget* parent, const QDate& date = {});
// A label naming `buddy` (its mnemonic and the caption messages use for the box).
QLabel* BuddyLabel(const QString& text, QWidget* buddy, QWidget* parent);
// Return or Enter pressed: the key that runs a screen's query from its filter boxes.
bool IsEnterKeyPress(const QEvent* ev);
// Enter in a box of `chain` moves the focus to the next one; in the last it runs `atEnd`.
// True when the key was taken.
bool EnterAlongChain(const QObject* watched, const QEvent* ev,
                     std::initializer_list<QWidget*> chain, const std::function<void()>& atEnd);

void FillTreeCombo(TreeComboBox* combo, const Json& tree, const QString& text);
// Captions of the node, its descendants, then its following siblings with theirs, depth first.
QString TreeNodesText(const QStandardItem* node);
QString TreeNodesText(const QTreeWidgetItem* node);
QString TreeComboSelText(const TreeComboBox* combo, const QString& allText, bool quoted);
void FillHtmlTreeList(QTreeWidget* list, const Json& tree, const QString& rootText);
// The node, its following siblings and all their descendants, depth first: first exact caption.
QTreeWidgetItem* FindTreeNode(QTreeWidgetItem* node, const QString& text);
QStandardItem* FindTreeNode(QStandardItem* node, const QString& text);

} // namespace core
