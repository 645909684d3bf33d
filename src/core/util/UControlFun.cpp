#include "UControlFun.h"

#include "UPublicFun.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainterPath>
#include <QRegion>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

namespace core {

QToolButton* NamedToolButton(const char* name, const QString& text, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    return b;
}

QDateEdit* NamedDateBox(const char* name, QWidget* parent, const QDate& date) {
    auto* d = date.isValid() ? new QDateEdit(date, parent) : new QDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    d->setCalendarPopup(true);
    return d;
}

QLabel* BuddyLabel(const QString& text, QWidget* buddy, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setBuddy(buddy);
    return l;
}

bool IsEnterKeyPress(const QEvent* ev) {
    if (ev->type() != QEvent::KeyPress)
        return false;
    const int k = static_cast<const QKeyEvent*>(ev)->key();
    return k == Qt::Key_Return || k == Qt::Key_Enter;
}

bool EnterAlongChain(const QObject* watched, const QEvent* ev,
                     std::initializer_list<QWidget*> chain, const std::function<void()>& atEnd) {
    if (!IsEnterKeyPress(ev))
        return false;
    for (auto it = chain.begin(); it != chain.end(); ++it) {
        if (*it != watched)
            continue;
        if (it + 1 != chain.end())
            (*(it + 1))->setFocus();
        else if (atEnd)
            atEnd();
        return true;
    }
    return false;
}

TreeComboBox::TreeComboBox(QWidget* parent)
    : QComboBox(parent), model_(new QStandardItemModel(this)), tree_(new QTreeView(this)) {
    setEditable(true);
    lineEdit()->setReadOnly(true);
    tree_->setHeaderHidden(true);
    setModel(model_);
    setView(tree_);
    connect(tree_, &QTreeView::pressed, this,
            [this](const QModelIndex& ix) { selectNode(model_->itemFromIndex(ix)); });
}

void TreeComboBox::clearTree() {
    selected_ = nullptr;
    model_->clear();
}

QString TreeComboBox::text() const {
    return lineEdit()->text();
}
void TreeComboBox::setText(const QString& text) {
    lineEdit()->setText(text);
}

void TreeComboBox::selectNode(QStandardItem* node) {
    selected_ = node;
    if (node)
        setText(node->text());
}

void SetFormRoundRgn(QWidget* window, int w, int h) {
    if (!window)
        return;
    QPainterPath path;
    path.addRoundedRect(QRectF(window->rect()), w / 2.0, h / 2.0);
    window->setMask(QRegion(path.toFillPolygon().toPolygon()));
    window->update();
}

namespace {

QString NodeText(const Json& node) {
    if (!node.is_object())
        return QString();
    const auto it = node.find("text");
    if (it == node.end())
        return QString();
    return it->is_string() ? QString::fromStdString(it->get<std::string>())
                           : QString::fromStdString(it->dump());
}

const Json* NodeChildren(const Json& node) {
    if (!node.is_object())
        return nullptr;
    const auto it = node.find("nodes");
    return (it != node.end() && it->is_array()) ? &*it : nullptr;
}

void AddStdNodes(QStandardItem* parent, const Json& nodes) {
    for (const Json& n : nodes) {
        auto* item = new QStandardItem(NodeText(n));
        item->setEditable(false);
        parent->appendRow(item);
        if (const Json* kids = NodeChildren(n))
            AddStdNodes(item, *kids);
    }
}

void AddTreeNodes(QTreeWidgetItem* parent, QTreeWidget* list, const Json& nodes) {
    for (const Json& n : nodes) {
        auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(list);
        item->setText(0, NodeText(n));
        if (const Json* kids = NodeChildren(n))
            AddTreeNodes(item, list, *kids);
    }
}

// Following sibling of a node in either tree kind.
QStandardItem* NextSibling(const QStandardItem* n) {
    QStandardItem* p = n->parent();
    if (p)
        return p->child(n->row() + 1);
    return n->model() ? n->model()->item(n->row() + 1) : nullptr;
}

QTreeWidgetItem* NextSibling(const QTreeWidgetItem* n) {
    if (QTreeWidgetItem* p = n->parent())
        return p->child(p->indexOfChild(const_cast<QTreeWidgetItem*>(n)) + 1);
    QTreeWidget* w = n->treeWidget();
    return w ? w->topLevelItem(w->indexOfTopLevelItem(const_cast<QTreeWidgetItem*>(n)) + 1)
             : nullptr;
}

void CollectTexts(const QStandardItem* node, QStringList& out, bool siblings) {
    for (const QStandardItem* n = node; n; n = siblings ? NextSibling(n) : nullptr) {
        out << n->text();
        if (n->rowCount() > 0)
            CollectTexts(n->child(0), out, true);
    }
}

void CollectTexts(const QTreeWidgetItem* node, QStringList& out, bool siblings) {
    for (const QTreeWidgetItem* n = node; n; n = siblings ? NextSibling(n) : nullptr) {
        out << n->text(0);
        if (n->childCount() > 0)
            CollectTexts(n->child(0), out, true);
    }
}

} // namespace

void FillTreeCombo(TreeComboBox* combo, const Json& tree, const QString& text) {
    if (!combo)
        return;
    combo->setUpdatesEnabled(false);
    combo->clearTree();
    if (tree.is_array())
        AddStdNodes(combo->treeModel()->invisibleRootItem(), tree);
    combo->treeView()->expandAll();
    combo->setUpdatesEnabled(true);
    combo->setText(text);
}

QString TreeNodesText(const QStandardItem* node) {
    QStringList out;
    if (node)
        CollectTexts(node, out, true);
    return out.join(QLatin1Char(','));
}

QString TreeNodesText(const QTreeWidgetItem* node) {
    QStringList out;
    if (node)
        CollectTexts(node, out, true);
    return out.join(QLatin1Char(','));
}

QString TreeComboSelText(const TreeComboBox* combo, const QString& allText, bool quoted) {
    if (!combo || combo->text() == allText || !combo->selectedNode())
        return QString();
    const QStandardItem* sel = combo->selectedNode();
    QString s = sel->text();
    if (sel->rowCount() > 0)
        s = AppendListItem(s, TreeNodesText(sel->child(0)), false);
    return quoted ? QuoteCommaList(s) : s;
}

void FillHtmlTreeList(QTreeWidget* list, const Json& tree, const QString& rootText) {
    if (!list)
        return;
    list->setUpdatesEnabled(false);
    list->clear();
    QTreeWidgetItem* root = nullptr;
    if (!rootText.isEmpty()) {
        root = new QTreeWidgetItem(list);
        root->setText(0, rootText);
    }
    if (tree.is_array())
        AddTreeNodes(root, list, tree);
    list->expandAll();
    list->setUpdatesEnabled(true);
}

QTreeWidgetItem* FindTreeNode(QTreeWidgetItem* node, const QString& text) {
    for (QTreeWidgetItem* n = node; n; n = NextSibling(n)) {
        if (n->text(0) == text)
            return n;
        if (n->childCount() > 0)
            if (QTreeWidgetItem* f = FindTreeNode(n->child(0), text))
                return f;
    }
    return nullptr;
}

QStandardItem* FindTreeNode(QStandardItem* node, const QString& text) {
    for (QStandardItem* n = node; n; n = NextSibling(n)) {
        if (n->text() == text)
            return n;
        if (n->rowCount() > 0)
            if (QStandardItem* f = FindTreeNode(n->child(0), text))
                return f;
    }
    return nullptr;
}

} // namespace core
