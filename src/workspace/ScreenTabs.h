#pragma once
// The screen table and the tab pager of the main window: one tab per menu type, the frames'
// lifecycle driven by the tab events, the short history of visited tabs and the close commands.
#include "TFFBase.h"

#include <core/util/TMenuType.h>

#include <QPointer>
#include <QStringList>
#include <QTabWidget>
#include <functional>
#include <vector>

class QMenu;

namespace workspace {

// Creates the frame of a menu type (nullptr when that screen is not built); set by the program.
using FrameFactory = std::function<TFFBase*(QWidget* page, core::TMenuType mt)>;
void SetFrameFactory(FrameFactory factory);

// The tab caption of every menu type, in ordinal order.
QString MainTabCaption(int mt);

class ScreenTabs : public QTabWidget {
    Q_OBJECT
public:
    explicit ScreenTabs(QWidget* parent = nullptr);
    ~ScreenTabs() override;

    // The fixed first page "主页" (the home desktop's place).
    QWidget* HomePage() const { return AOPG_Main; }

    void InitMainTabs();
    void OpenMenuItem(int mt, const QString& prJsonTxt);
    TFFBase* FrameOf(int mt) const;

    int GetTabFrameIdx(const QString& caption) const;
    int GetTabPageIndex(const QString& caption) const;
    void ActivateTabByCaption(const QString& caption);
    void PushTabHistory(const QString& caption);
    QString LastTabHistory() const;
    void DropTabHistory(const QString& caption);
    const QStringList& TabHistory() const { return qOldTabCaption; }
    void ClearTabHistory() { qOldTabCaption.clear(); }

    // The close button of a page; false when the frame refused.
    bool ClosePage(int pageIndex);
    // Close commands of the tab pop-up menu.
    void hhh1Click(); // 关闭其它标签
    void N9Click();   // 关闭右侧所有标签
    void N10Click();  // 关闭左侧所有标签
    void N8Click();   // 关闭全部标签
    // Empties the frame slots (closing the window).
    void ClearFrames();

    QMenu* CloseMenu() const { return APM_Close; }

    Json jMainTabs;

private:
    void ATabShow(QWidget* page);
    void ATabHide(QWidget* page);
    void ATabEnter(QWidget* page);
    void ATab_MainClosePage(int pageIndex, bool& allow);
    void ATab_MainClosedPage(int pageIndex);
    void ATab_MainChange(int index);
    void CloseRange(int from, int to, int skip);
    bool FreeIfAgreed(int pageIndex);
    int TagOf(int pageIndex) const;
    bool eventFilter(QObject* obj, QEvent* ev) override;

    QWidget* AOPG_Main = nullptr;
    QMenu* APM_Close = nullptr;
    std::vector<QPointer<TFFBase>> MainTabFrm;
    QStringList qOldTabCaption;
    QPointer<QWidget> shownPage_;
    bool quiet_ = false; // page removal in progress: the pager's own page switch is not ours
};

} // namespace workspace
