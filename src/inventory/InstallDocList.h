#pragma once
// The history lists of assembly and dismantling documents: find stored documents by date,
// number, warehouse and commodity (as the item or as a part) and open, copy or delete them. The
// two lists differ in their words, their kinds and the screen they open.
#include <workspace/TFFDocHistoryList.h>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QToolButton;

namespace inventory {

class TFFInstallDocList : public workspace::TFFDocHistoryList {
    Q_OBJECT
public:
    TFFInstallDocList(QWidget* parent, bool dismantle);

    void ACreate(const QString& sJson) override;
    bool AClose() override { return true; }
    void edtOneRow(int aRow) override;
    void cpOneRow(int aRow) override;
    void delOneRow(int aRow) override;
    void TipCmmdtReturn(const QString& sVal) override;

    // The query as it would be sent now.
    QString QueryText() const;
    // "查询": sends the query and fills the grid on success.
    void RunQuery();
    // Fills the grid from a reply text; a text that is not an array changes nothing.
    void FillRows(const QString& answer);
    void BuildColumns();

    QLineEdit* AEDT_MC = nullptr;
    QToolButton* ATB_RQ = nullptr;
    QLineEdit* AEDT_Commdt = nullptr;

private:
    void OpenRow(int aRow, const QString& type);
    bool dismantle_;
};

} // namespace inventory
