#pragma once
// The type-ahead drop-down under a filter edit or a grid cell: partners or commodities matching
// the typed code, name or pinyin initials, filtered in memory from lists fetched once per box.
#include "core/util/UColumnDef.h"

#include <QAbstractListModel>
#include <QFrame>
#include <QString>
#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QListView;
class QTimer;

namespace platform {
class QuilloGrid;
}

namespace core {

// Told the id of the picked row ("" when the empty row was taken).
using TReturnTipFun = std::function<void(const QString& aid)>;

struct TipRow {
    QString code, py, name, id, display;
    QString hayU;    // code, initials and name upper-cased once at load
    QString variant; // the display name of a variant (searched as typed), else empty
};

class TipMatchModel : public QAbstractListModel {
    Q_OBJECT
public:
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void SetMatches(const std::vector<TipRow>* rows, std::vector<int> matches);
    // No match still shows one empty row, as a cleared grid does.
    bool FirstEmpty() const { return matches_.empty(); }
    int MatchCount() const { return int(matches_.size()); }
    const TipRow* Row(int i) const;
    const std::vector<int>& Matches() const { return matches_; }

private:
    const std::vector<TipRow>* rows_ = nullptr;
    std::vector<int> matches_;
};

class TFFTipBox : public QFrame {
    Q_OBJECT
public:
    explicit TFFTipBox(QWidget* owner);

    // Refilters with text over the list of that kind (fetched on first use).
    void UpdateGridData(const QString& text, TTipType tipType);
    // Tab/Enter/Space pick, Up/Down move (wrapping); restarts the close timer.
    void KeyToMove(int key);
    void closeTip();
    void LayoutBox();
    // Rows in the form the service answers: a JSON array of picker rows. Replaces a cached list.
    bool LoadRows(TTipType tipType, const QString& arrayText);

    // What the tests and the owners read.
    int MatchCount() const { return model_.MatchCount(); }
    QString MatchText(int i) const;
    QString MatchName(int i) const;
    QString MatchId(int i) const;
    int CurrentIndex() const;
    int FetchCount() const { return fetches_; }

    QFrame* APNL_Tip;
    QListView* ASG_Tip;
    QLabel* SHD_Tip;
    QFrame* SHD_TipL;
    QTimer* tmr1;
    QWidget* AFrame = nullptr;
    QLineEdit* AEdit = nullptr;
    bool IsEditOrGrid = true;
    QString ACaption;
    TReturnTipFun AReturnTipFun;

private:
    bool EnsureList(TTipType tipType);
    void Pick();
    std::vector<TipRow> lists_[4];
    bool loaded_[4] = {false, false, false, false};
    TipMatchModel model_;
    int fetches_ = 0;
    bool filtered_ = false;
    QString lastText_;
    TTipType lastType_ = ttCmmdt;
};

// Called on every key release in the edit (Enter, Up and Down are left to TipBoxKey).
void ShowTipForEdit(TFFTipBox*& box, QWidget* owner, QLineEdit* edit, TTipType tipType, int key,
                    const QString& caption, TReturnTipFun fn);
// Called while a grid cell is edited; the cell of the grid's second-to-last column keeps the id.
void ShowTipForGrid(TFFTipBox*& box, QWidget* owner, platform::QuilloGrid* grid, int col, int row,
                    const QString& text, TTipType tipType, const QString& caption,
                    TReturnTipFun fn);
void CloseTipBox(TFFTipBox* box);
void TipBoxKey(TFFTipBox* box, int key);

} // namespace core
