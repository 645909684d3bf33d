#pragma once
// The account parameters: the whole list as the service keeps it, edited in a grid and saved
// back; the session's M.OR_Config and UserConfig follow a successful save.
#include "core/dialogs/TFBase.h"

#include <nlohmann/json.hpp>

class QLabel;
class QTabWidget;

namespace platform {
class QuilloGrid;
}

namespace core {

using Json = nlohmann::ordered_json;

// The value shown for one parameter row of "Public_model/getUserConfigAll_Tbl".
QString ConfigShownValue(const Json& row);
// The value saved for a shown text: the text itself without a choice list, else the text's
// position in the list ("-1" when it is not there).
QString ConfigSavedValue(const QString& shown, const QString& choices);

class TFConfigB : public TFBase {
    Q_OBJECT
public:
    explicit TFConfigB(QWidget* parent = nullptr);

    QTabWidget* APC_1;
    QWidget* APG_Sys; // the page "系统"
    QLabel* lbl_Head;
    QLabel* lbl_Notice;
    platform::QuilloGrid* ASG_1;

    // Fills the grid from the service; false (grid empty) when the call failed.
    bool LoadData();
    // The object sent on save, built from the grid.
    Json SettingsObject() const;

protected:
    void btn1Click() override;
    void btn2Click() override;
    void FormShow() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void FitValueColumn();
};

// False for the demo account, without any right on 10045 (with the refusal), while another one
// is open, or when nothing was saved.
bool ShowConfigB(QWidget* owner);

} // namespace core
