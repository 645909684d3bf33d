#pragma once
// The five tiles of the home desktop: counters, charts, messages, key figures and the greeting.
// Each fills itself from one piece of the desktop answer and lays itself out on resize.
#include <QDateTime>
#include <QFrame>
#include <QString>
#include <nlohmann/json.hpp>

#include <functional>

class QLabel;
class QTimer;
class QToolButton;
class QTreeWidget;
class QListWidget;
class QChart;
class QChartView;
class QLineSeries;
class QPieSeries;
class QTextDocument;

namespace workspace {

using Json = nlohmann::ordered_json;

// A label for the tiles' HTML: <IMG src="name"> takes the tile pictures by name ("右", "上",
// "下", "平", "叹号"), which a plain label could not resolve.
class TileHtmlLabel : public QFrame {
    Q_OBJECT
public:
    explicit TileHtmlLabel(QWidget* parent = nullptr);
    ~TileHtmlLabel() override;
    void setHtml(const QString& html);
    QString html() const { return html_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QString html_;
    QTextDocument* doc_;
};

// The tile pictures by name: arrows and level sign, the exclamation mark, and the coloured
// backgrounds "红", "绿", "蓝".
QPixmap TilePicture(const QString& name);

// Trend states shared by the counter and chart tiles.
enum TileTrend { ttLevel = 0, ttUp = 1, ttDown = 255 };

class TFTopPnl : public QFrame {
    Q_OBJECT
public:
    explicit TFTopPnl(QWidget* parent = nullptr);
    void SetDataMy(const Json* aData);
    void SetUpDown(int iState);

    QString TitleHtml() const;
    QString CaptionHtml() const;
    QString AmountHtml() const;
    QString FootHtml() const;
    QString ArrowHtml() const;
    QString Background() const { return background_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TileHtmlLabel* title_;
    TileHtmlLabel* caption_;
    TileHtmlLabel* amount_;
    TileHtmlLabel* foot_;
    TileHtmlLabel* arrow_;
    QString background_ = QStringLiteral("蓝");
};

class TFChtPnl : public QFrame {
    Q_OBJECT
public:
    explicit TFChtPnl(QWidget* parent = nullptr);
    void SetDataMy(const Json* aData);
    void SetUpDown(int iState);

    bool IsEmpty() const { return empty_; }
    bool IsPie() const { return pie_; }
    int PieSliceCount() const;
    QList<QPointF> ValuePoints() const;
    QList<QPointF> AveragePoints() const;
    QString TitleText() const;
    QString LatestHtml() const;
    QString RightHtml() const;
    QString FootHtml() const;
    bool AverageLegendVisible() const;
    int State() const { return state_; }

private:
    void ShowLine(bool line);

    QLabel* title_;
    TileHtmlLabel* latest_;
    TileHtmlLabel* right_;
    TileHtmlLabel* foot_;
    QLabel* legend_;
    QChartView* lineView_;
    QChartView* pieView_;
    QLineSeries* values_;
    QLineSeries* average_;
    QPieSeries* pieSeries_;
    QStringList lineLabels_;
    bool empty_ = true;
    bool pie_ = false;
    int state_ = -1;
};

class TFChtCrPnl : public QFrame {
    Q_OBJECT
public:
    explicit TFChtCrPnl(QWidget* parent = nullptr);
    void SetDataMy(const Json& aLData, const Json& aRData);
    // The desktop's area that follows the tile's height.
    QWidget* aFr = nullptr;
    QListWidget* LeftList() const { return left_; }
    QListWidget* RightList() const { return right_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QListWidget* left_;
    QListWidget* right_;
};

class TFRightDwPnl : public QFrame {
    Q_OBJECT
public:
    explicit TFRightDwPnl(QWidget* parent = nullptr);
    void SetDataMy(const Json& aData);
    int GetMyHeight() const;
    bool ValuesShown() const { return shown_; }
    QTreeWidget* List() const { return list_; }
    QToolButton* ToggleButton() const { return ATB_1; }
    QTimer* HideTimer() const { return hideTimer_; }
    QWidget* aMyFr = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowRows(bool visible);
    void Toggle();

    QLabel* header_;
    QTreeWidget* list_;
    QToolButton* ATB_1;
    QTimer* hideTimer_;
    Json data_ = Json::object();
    bool shown_ = false;
};

class TFRightTopPnl : public QFrame {
    Q_OBJECT
public:
    explicit TFRightTopPnl(QWidget* parent = nullptr);
    void UpdateDate();
    QString Html() const;
    // Tests set a fixed clock.
    void SetClock(std::function<QDateTime()> clock) { clock_ = std::move(clock); }

    static QString GreetingFor(int hour);

private:
    TileHtmlLabel* text_;
    QTimer* timer_;
    std::function<QDateTime()> clock_;
};

} // namespace workspace
