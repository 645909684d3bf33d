#pragma once
// One multi-unit set on the import wizard's unit page: the base unit and up to four ratio edits,
// one per auxiliary unit ("so many base units make one auxiliary unit").
#include <QFrame>
#include <QString>

class QLabel;
class QLineEdit;

namespace masterdata {

class TFBaseStepUnit : public QFrame {
    Q_OBJECT
public:
    explicit TFBaseStepUnit(QWidget* parent = nullptr);

    static constexpr int kEdits = 4;
    static constexpr double kMaxFactor = 100000;

    QString qUnitBase;
    QString qUnit; // the set's text as read (its OldUnits)
    QLabel* ALB_Base;
    QLineEdit* AEDT[kEdits]; // AEDT_1 .. AEDT_4
    QLabel* ALB[kEdits];     // base + "=1" + auxiliary unit

    void SetUnit(const QString& unitsText, const QString& oldUnits);
    // Every visible edit holds a number above 1 (whole or decimal); otherwise the first failing
    // edit is named in a message over the wizard and focused.
    bool IsEditEnd();
    QString GetUnit() const;
    // The factor an edit holds, 0 when it is no number.
    static double FactorOf(const QString& text);
};

} // namespace masterdata
