#pragma once
// The beginner's guide: the setup steps of a new account with the progress the service reports,
// and the last step that opens the books.
#include "workspace/TFFBase.h"

#include <QHash>
#include <functional>

class QLabel;
class QPushButton;
class QSlider;

namespace workspace {

class TFFNew : public TFFBase {
    Q_OBJECT
public:
    explicit TFFNew(QWidget* parent = nullptr);
    void ACreate(const QString& sJson) override;
    void AReadData(const QString&) override {}
    bool AClose() override { return true; }
    void AShow() override {}

    // Reads the progress and sets the step captions.
    void LoadProgress();
    // The slider follows the tiphelp setting.
    void UpdateTip();
    void EndClick();
    // The status caption under a step button.
    QLabel* StatusOf(const QString& buttonName) const;

    bool qIsEndCfg = false;
    QWidget* APNL_Center;
    QPushButton* btn_End;
    QSlider* ACHK_IsIO;
    QLabel* lbl_IsIO;

    // Dialogs of other screens the steps open ("cfg", "depot", "cmmdttype", "unit"), registered
    // by the program as they exist.
    static QHash<QString, std::function<void()>>& StepDialogs();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void stepClicked(const QString& key, int menuType);
};

} // namespace workspace
