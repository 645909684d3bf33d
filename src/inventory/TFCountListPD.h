#pragma once
// What the count dialogs of a stock-taking line share (serials, batches): the count they
// exchange, the book rows read from the service, closing with OK or Cancel, and opening one.
#include "core/dialogs/DialogGuard.h"
#include "core/dialogs/TFBase.h"
#include "core/dialogs/TFShowDlg.h"

#include <nlohmann/json.hpp>

#include <QPointer>

#include <functional>

namespace platform {
class QuilloGrid;
}

namespace inventory {

// Entries split at commas only: a serial or batch number may hold blanks.
QStringList CommaEntries(const QString& text);
// Count entries one a line in `color`, each after `prefix`, as HTML.
QString CountLines(const QStringList& items, const char* color, const char* prefix);

class TFCountListPD : public core::TFBase {
    Q_OBJECT
public:
    using TFBase::TFBase;

    nlohmann::ordered_json qData = nlohmann::ordered_json::object();

protected:
    // What OK writes into qData; false keeps the dialog open.
    virtual bool AcceptCounts() = 0;
    void btn1Click() override;
    void btn2Click() override;
    // One row of `grid` per element of a book list answer, filled by `fill`; false (nothing
    // changed) when the answer holds no rows.
    bool LoadBookRows(platform::QuilloGrid* grid, const QString& answer,
                      const std::function<void(int row, const nlohmann::ordered_json&)>& fill);
};

// Shows one count dialog for `data`: false at once when it is open already; true when it
// closed with OK, `data` then holding the count.
template <class Dialog> bool ShowCountDialog(QWidget* owner, nlohmann::ordered_json& data) {
    core::DialogGuard<Dialog> guard;
    if (guard.refused())
        return false;
    QPointer<Dialog> dlg = new Dialog(owner);
    dlg->qData = data;
    const bool ok = core::ShowDialog(owner, dlg);
    if (!dlg)
        return false;
    data = dlg->qData;
    delete dlg.data();
    return ok;
}

} // namespace inventory
