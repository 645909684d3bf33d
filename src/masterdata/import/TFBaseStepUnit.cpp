/*
 * Shows one unit set as a row of ratio edits and turns it back into text once the user has
 * corrected the ratios. SetUnit splits the text and shows one edit for each auxiliary unit that
 * fits the row, hiding the rest. That hidden flag is shared state: IsEditEnd and GetUnit use it to
 * tell which edits count, and they take the unit's name from the edit's tooltip. GetUnit joins
 * whatever was typed, so IsEditEnd has to pass first.
 */
#include "TFBaseStepUnit.h"

#include "core/util/MessageSink.h"
#include "core/util/UPublicFun.h"
#include "core/util/UUnits.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>

namespace masterdata {

TFBaseStepUnit::TFBaseStepUnit(QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 4, 8, 4);
    ALB_Base = new QLabel(this);
    ALB_Base->setObjectName(QStringLiteral("ALB_Base"));
    ALB_Base->setTextFormat(Qt::RichText);
    ALB_Base->setMinimumWidth(150);
    row->addWidget(ALB_Base);
    // Up to six digits before the point and four after: 100000 at most, decimals allowed.
    const QRegularExpression number(QStringLiteral("^\\d{0,6}(\\.\\d{0,4})?$"));
    for (int i = 0; i < kEdits; ++i) {
        AEDT[i] = new QLineEdit(this);
        AEDT[i]->setObjectName(QStringLiteral("AEDT_%1").arg(i + 1));
        AEDT[i]->setValidator(new QRegularExpressionValidator(number, AEDT[i]));
        AEDT[i]->setMaximumWidth(80);
        AEDT[i]->setVisible(false);
        ALB[i] = new QLabel(this);
        ALB[i]->setObjectName(QStringLiteral("ALB_%1").arg(i + 1));
        ALB[i]->setVisible(false);
        row->addWidget(AEDT[i]);
        row->addWidget(ALB[i]);
        row->addSpacing(12);
    }
    row->addStretch(1);
}

// A text that is no number gives 0, so it fails the same lower limit in IsEditEnd as a ratio that
// is too small.
double TFBaseStepUnit::FactorOf(const QString& text) {
    const QString t = text.trimmed();
    return core::IsNumberText(t) ? core::TextToDouble(t) : 0;
}

void TFBaseStepUnit::SetUnit(const QString& unitsText, const QString& oldUnits) {
    qUnit = oldUnits;
    qUnitBase = core::GetBaseUnit(unitsText);
    ALB_Base->setText(QStringLiteral("基本单位：<b><font color=\"#0080FF\">") +
                      qUnitBase.toHtmlEscaped() + QStringLiteral("</font></b>"));
    const QStringList items = core::GetUnitItems(unitsText);
    for (int i = 0; i < kEdits; ++i) {
        // items[0] is the base unit; the auxiliary items are "factor:unit".
        const QString item = i + 1 < items.size() ? items[i + 1] : QString();
        const int colon = item.indexOf(QLatin1Char(':'));
        // Above 0 rather than 0 or more: an item without a colon gives -1, and one with nothing
        // before the colon gives 0.
        const bool used = colon > 0;
        AEDT[i]->setVisible(used);
        ALB[i]->setVisible(used);
        if (!used) {
            AEDT[i]->clear();
            AEDT[i]->setToolTip(QString());
            continue;
        }
        // With base 瓶, the item "12:箱" puts 12 in the edit and 箱 in its tooltip, and the row reads
        // 12 瓶=1箱.
        const QString unit = item.mid(colon + 1);
        AEDT[i]->setText(item.left(colon));
        AEDT[i]->setToolTip(unit);
        ALB[i]->setText(qUnitBase + QStringLiteral("=1") + unit);
    }
}

bool TFBaseStepUnit::IsEditEnd() {
    for (int i = 0; i < kEdits; ++i) {
        // isHidden() reflects only the row's own choice; isVisible() would also be false while the
        // page itself is not shown.
        if (AEDT[i]->isHidden())
            continue;
        const double f = FactorOf(AEDT[i]->text());
        // The range is checked again here because the validator lets through 0, 1 and 999999, and
        // does not act on setText().
        if (f > 1 && f <= kMaxFactor)
            continue;
        core::ShowInfoMess(window(), QStringLiteral("基本单位【") + qUnitBase +
                                         QStringLiteral("】的辅助单位【") + AEDT[i]->toolTip() +
                                         QStringLiteral("】的换算比率不能小于或等于 1"));
        AEDT[i]->setFocus();
        return false;
    }
    return true;
}

// Base 瓶 with 12 for 箱 and 6 for 盒 gives "瓶(12:箱;6:盒)"; with no edit in use the result is the bare
// base unit.
QString TFBaseStepUnit::GetUnit() const {
    QStringList parts;
    for (int i = 0; i < kEdits; ++i)
        if (!AEDT[i]->isHidden())
            parts << AEDT[i]->text().trimmed() + QLatin1Char(':') + AEDT[i]->toolTip();
    if (parts.isEmpty())
        return qUnitBase;
    return qUnitBase + QLatin1Char('(') + parts.join(QLatin1Char(';')) + QLatin1Char(')');
}

} // namespace masterdata
