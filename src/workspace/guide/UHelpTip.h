#pragma once
// The guided tour: a bubble that walks over the controls whose hint is meant for the tour
// (a hint that is not shown as a tool tip), one after the other.
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QRect>

class QLabel;
class QPushButton;

namespace workspace {

// Bubble directions, as the arrow sits on the bubble.
enum TipDirection {
    tdLeftTop,
    tdLeftCenter,
    tdLeftBottom,
    tdTopLeft,
    tdTopCenter,
    tdTopRight,
    tdRightTop,
    tdRightCenter,
    tdRightBottom,
    tdBottomLeft,
    tdBottomCenter,
    tdBottomRight
};

// Where the bubble goes for a control at r (screen coordinates) in a main window of w × h.
TipDirection TipDirectionFor(const QRect& r, int w, int h);

// The tour hint of a control: its "tourHint" property. A control takes part when that is not
// empty and the hint is not shown as a tool tip.
QString TourHint(const QWidget* w);
void SetTourHint(QWidget* w, const QString& html);

class TFHelpTip : public QFrame {
    Q_OBJECT
public:
    explicit TFHelpTip(QWidget* parent = nullptr);

    void AddStops(QWidget* from);
    void StartShow();
    void NextClick();
    void CloseClick();
    void NeverClick();

    QList<QPointer<QWidget>> qObjectList;
    int qPosting = -1;
    bool qIsClose = true;
    TipDirection lastDirection = tdRightCenter;
    QLabel* lbl_Head;
    QLabel* lbl_Text;
    QPushButton* btn_Next;
    QPushButton* btn_Close;
    QPushButton* btn_Never;

private:
    void popAt(QWidget* control);
};

class TFMain;
// Gives the main window's navigation bar, information area and reminder area their tour hints.
void InstallMainTourStops(TFMain* main);

// Adds the stops under from and continues the tour (nothing when tiphelp is set).
void ShowHelpTip(QWidget* from);
// The tour window of the run, null before the first tour.
TFHelpTip* HelpTipWindow();
// The tiphelp setting: true switches the tour off.
bool TipHelpOff();
void SetTipHelpOff(bool off);

} // namespace workspace
