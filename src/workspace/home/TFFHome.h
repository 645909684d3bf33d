#pragma once
// The home desktop on the fixed first tab: the user's role board with four counters, six charts,
// key figures, two message lists and the greeting, all from one service call.
#include "workspace/TFFBase.h"

#include <array>

class QComboBox;
class QFrame;
class QScrollArea;
class QToolButton;

namespace workspace {

class TFTopPnl;
class TFChtPnl;
class TFChtCrPnl;
class TFRightDwPnl;
class TFRightTopPnl;

// The boards in the order of the combo box.
QStringList HomeBoards();
// Comma list of the board's counter ("T") or chart ("C") codes; "" for an unknown board.
QString RoleCodes(const QString& board, const QString& kind);
// The HomeQuery argument for a board.
std::string HomeQueryFor(const QString& board);

// Tile width and tiles per row of the counter strip and the chart area for a given width.
struct TileRow {
    int width = 0;
    int perRow = 0;
};
TileRow CounterRow(int stripWidth);
TileRow ChartRow(int areaWidth);

class TFFHome : public TFFBase {
    Q_OBJECT
public:
    explicit TFFHome(QWidget* parent = nullptr);
    ~TFFHome() override;

    void ACreateME();
    void ACloseME();

    QComboBox* cbbJs = nullptr;
    QToolButton* ATB_1 = nullptr;

    TFTopPnl* Counter(int i) const { return counters_[i]; }
    TFChtPnl* Chart(int i) const { return charts_[i]; }
    TFChtCrPnl* Messages() const { return messages_; }
    TFRightDwPnl* KeyFigures() const { return keys_; }
    TFRightTopPnl* Greeting() const { return greeting_; }
    QWidget* RightColumn() const { return right_; }
    QWidget* ChartArea() const { return chartArea_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LoadHomeData();
    void cbbJsChange();
    bool SetRoleBoard(const QString& board);
    void SelectStoredBoard();
    void LayoutDesktop();
    void LayoutCounters();
    void LayoutCharts();

    QScrollArea* scroll_ = nullptr;
    QWidget* canvas_ = nullptr;
    QWidget* left_ = nullptr;
    QWidget* counterStrip_ = nullptr;
    QWidget* chartArea_ = nullptr;
    QWidget* bottom_ = nullptr;
    QFrame* separator_ = nullptr;
    QWidget* right_ = nullptr;
    QWidget* bar_ = nullptr;
    std::array<TFTopPnl*, 4> counters_{};
    std::array<TFChtPnl*, 6> charts_{};
    TFChtCrPnl* messages_ = nullptr;
    TFRightDwPnl* keys_ = nullptr;
    TFRightTopPnl* greeting_ = nullptr;
    int rightWidth_ = 273;
    bool settingCombo_ = false;
    bool laying_ = false;
};

} // namespace workspace
