#pragma once
// The template chooser of the assembly and dismantling documents: lists the saved templates of
// one kind, deletes them, and hands back the chosen template's lines.
#include "core/dialogs/TFBase.h"

class QButtonGroup;
class QTableWidget;

namespace workspace {

class TFSelTemplet : public core::TFBase {
    Q_OBJECT
public:
    explicit TFSelTemplet(QWidget* parent = nullptr);

    void LoadData();
    // Deletes the template of a row after the user confirms; reloads on success.
    void DeleteRow(int row);
    // Checks a row's radio button.
    void SelectRow(int row);

    QString qIsIO = QStringLiteral("1");
    QString RStr;
    QTableWidget* ASG_Tp;

protected:
    void btn1Click() override;
    void btn2Click() override;
    void FormShow() override;

private:
    QButtonGroup* group_;
};

// True when a template was chosen; lines is its line data (empty otherwise). False at once when
// a chooser is already open.
bool ShowSelTemplet(QWidget* owner, bool assembly, QString& lines);

} // namespace workspace
