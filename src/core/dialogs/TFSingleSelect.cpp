/*
 * Offers a list of radio buttons and returns the value of the one clicked. Load builds the buttons
 * from the list text, and a click stores the button's value and closes the dialog at once, with no
 * separate confirmation. ShowSingleSelect ignores the result of exec and looks only at the stored
 * value, which stays empty unless an item is clicked.
 */
#include "TFSingleSelect.h"

#include "core/util/SessionHost.h"
#include "core/util/UPublicFun.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace core {

TFSingleSelect::TFSingleSelect(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFSingleSelect"));
    auto* lay = new QVBoxLayout(this);
    APNL_1 = new QLabel(QStringLiteral("请选择项目"), this);
    APNL_1->setObjectName(QStringLiteral("APNL_1"));
    APNL_1->setFixedHeight(40);
    APNL_1->setAlignment(Qt::AlignCenter);
    lay->addWidget(APNL_1);
    lst2 = new QWidget(this);
    lst2->setObjectName(QStringLiteral("lst2"));
    listLay_ = new QVBoxLayout(lst2);
    lay->addWidget(lst2, 1);
    AGB_1 = new QPushButton(QStringLiteral("关闭"), this);
    AGB_1->setObjectName(QStringLiteral("AGB_1"));
    AGB_1->setAutoDefault(false);
    lay->addWidget(AGB_1, 0, Qt::AlignRight);
    connect(AGB_1, &QPushButton::clicked, this, [this] {
        qSelValue.clear();
        reject();
    });
}

void TFSingleSelect::Load(const QString& listText, const QString& selected) {
    // Loading again replaces the old buttons; deleting a button also takes it out of the layout.
    qDeleteAll(items_);
    items_.clear();
    QStringList pieces;
    SplitText(listText, QLatin1Char(','), pieces);
    for (const QString& p : pieces) {
        QString caption = p, value = p;
        // A piece such as "A:1" shows A and returns 1; a piece without a colon serves as both
        // caption and value.
        if (p.contains(QLatin1Char(':'))) {
            caption = CutAtChar(p, QLatin1Char(':'), true);
            value = CutAtChar(p, QLatin1Char(':'), false);
        }
        auto* rb = new QRadioButton(caption, lst2);
        rb->setObjectName(QStringLiteral("lst2_item%1").arg(items_.size()));
        QFont f = rb->font();
        f.setPointSize(11);
        rb->setFont(f);
        rb->setProperty("value", value);
        // This only marks the current choice. It does not set qSelValue, so closing the window
        // returns empty, not the old selection.
        rb->setChecked(value == selected);
        // The clicked signal also fires for a button that is already checked, so the current
        // choice can be picked again; toggled would not fire.
        connect(rb, &QRadioButton::clicked, this, [this, rb] {
            rb->setChecked(true);
            qSelValue = rb->property("value").toString();
            accept();
        });
        listLay_->addWidget(rb);
        items_ << rb;
    }
}

QString ShowSingleSelect(const QString& listText, const QString& selected) {
    QPointer<TFSingleSelect> dlg = new TFSingleSelect(SessionHost().MainWindow());
    dlg->Load(listText, selected);
    dlg->exec();
    QString v;
    if (dlg) {
        v = dlg->qSelValue;
        delete dlg.data();
    }
    return v;
}

} // namespace core
