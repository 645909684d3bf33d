/*
 * Changes up to four prices of the chosen commodities by percentage, in one service call.
 * ShowCommdtPriceDlg checks the rights, hands the selection to the dialog and reports whether
 * prices changed. The save button leads to Apply, which lets BuildRequest turn the ticked boxes
 * and typed percentages into the request text, sends it, and on success syncs the cached table and
 * sets isEdit. BuildRequest touches no data, so an input error ends in a message with the dialog
 * still open.
 */
#include "TFCommdtPrice.h"

#include "core/cache/UCacheSync.h"
#include "core/dialogs/DialogGuard.h"
#include "core/dialogs/TFShowDlg.h"
#include "core/gateway/UServiceOps.h"
#include "core/util/MessageSink.h"
#include "core/util/Rights.h"
#include "core/util/UPublicFun.h"
#include "masterdata/MasterDataCommon.h"
#include "wire/Json.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace masterdata {

using namespace core;

namespace {
// The three tables and the ACHK and AEDT arrays share one index from 0 to 3, so a new or moved
// price kind must change in every one of them together.
const char* const kKeys[4] = {"c_Price", "c_wPrice", "c_vipPrice", "c_lowPrice"};
const char* const kChecks[4] = {"零售单价", "批发单价", "VIP会员价", "最低限价"};
const char* const kLog[4] = {"零售价调整:", "批发价调整:", "VIP价调整:", "最低限价调整:"};
} // namespace

TFCommdtPrice::TFCommdtPrice(QWidget* parent) : TFBase(parent) {
    setObjectName(QStringLiteral("TFCommdtPrice"));
    setWindowTitle(QStringLiteral("单价批量调整"));
    AHL_2->setText(windowTitle());
    auto* g = new QGridLayout;
    for (int i = 0; i < 4; ++i) {
        ACHK[i] = new QCheckBox(QString::fromUtf8(kChecks[i]), APNL_2);
        ACHK[i]->setObjectName(QStringLiteral("ACHK_%1").arg(i + 1));
        AEDT[i] = new QLineEdit(QStringLiteral("100"), APNL_2);
        AEDT[i]->setObjectName(QStringLiteral("AEDT_%1").arg(i + 1));
        AEDT[i]->setEnabled(false);
        AEDT[i]->setMaxLength(12);
        g->addWidget(ACHK[i], i, 0);
        g->addWidget(AEDT[i], i, 1);
        g->addWidget(new QLabel(QStringLiteral("%"), APNL_2), i, 2);
        connect(ACHK[i], &QCheckBox::toggled, AEDT[i], &QLineEdit::setEnabled);
    }
    ContentLayout()->addLayout(g);
    resize(360, 300);
}

void TFCommdtPrice::FormShow() {
    TFBase::FormShow();
    if (iCount > 0)
        setWindowTitle(QString::number(iCount) + QStringLiteral("种商品单价批量调整"));
}

std::string TFCommdtPrice::BuildRequest(QString* message) const {
    // selData holds JSON objects joined by commas without brackets, so the brackets make it an
    // array. An empty selection parses as [] and passes this test; the empty request further down
    // catches it.
    const wire::ParseResult p = wire::ParseLenient("[" + selData.toStdString() + "]");
    if (!p.ok || !p.value.is_array()) {
        *message = QStringLiteral("没有选择需要调整的商品！");
        return {};
    }
    Json pct = Json::object();
    std::string tz;
    for (int i = 0; i < 4; ++i) {
        if (!ACHK[i]->isChecked())
            continue;
        const QString t = AEDT[i]->text().trimmed();
        if (t == QLatin1String("100"))
            continue;
        // Text that is no number becomes -1 and so fails the same range test as 0 or 1001. A
        // percentage of exactly 100 was skipped before, as it changes nothing.
        const double v = IsNumberText(t) ? TextToDouble(t) : -1;
        if (!(v > 0 && v <= 1000)) {
            *message = QString::fromUtf8(kChecks[i]) +
                       QStringLiteral("的调整比例必须是大于0且不超过1000的数字！");
            return {};
        }
        // The percentage as typed, as a number.
        const Json typed = Json::parse(t.toStdString(), nullptr, false);
        // Typing 95 sends the integer 95. Text that JSON rejects as a number, such as one with a
        // leading zero, falls back to the converted value.
        pct[kKeys[i]] = typed.is_number() ? typed : Json(v);
        tz += std::string(kLog[i]) + t.toStdString() + "%;";
    }
    if (pct.empty()) {
        *message = QStringLiteral("没有需要调整的价格，请勾选价格并输入调整比例！");
        return {};
    }
    Json req = Json::array();
    for (const Json& c : p.value) {
        const QString id = JField(c, "ID");
        if (id.isEmpty())
            continue;
        Json o{{"ID", S(id)}};
        for (auto it = pct.begin(); it != pct.end(); ++it)
            o[it.key()] = it.value();
        o["TZ"] = tz;
        req.push_back(o);
    }
    if (req.empty()) {
        *message = QStringLiteral("没有选择需要调整的商品！");
        return {};
    }
    return wire::DumpCompact(req);
}

bool TFCommdtPrice::Apply() {
    QString message;
    const std::string req = BuildRequest(&message);
    if (req.empty()) {
        ShowInfoMess(this, message);
        return false;
    }
    std::string result;
    UpdateCmmdtPrice(req, result);
    // Any reply other than "1" counts as failure and leaves isEdit false, so the caller does not
    // refresh.
    if (result != "1")
        return false;
    SyncTables(QStringLiteral("1002"));
    isEdit = true;
    return true;
}

void TFCommdtPrice::btn1Click() {
    if (!btn1->isEnabled())
        return;
    const QString cap = SaveBtn(btn1);
    const bool ok = Apply();
    HfSaveBtn(btn1, cap);
    if (ok)
        SetModalResult(mrOk);
}

bool ShowCommdtPriceDlg(QWidget* owner, const QString& selData, int count) {
    if (!HasAnyRight("10013", "J2,J3"))
        return false;
    DialogGuard<TFCommdtPrice> guard;
    if (guard.refused())
        return false;
    // The QPointer turns null if the owner destroys the dialog while it is open, hence the test
    // before isEdit is read; deleting null is then harmless.
    QPointer<TFCommdtPrice> dlg = new TFCommdtPrice(owner);
    dlg->selData = selData;
    dlg->iCount = count;
    ShowDialog(owner, dlg);
    const bool changed = dlg && dlg->isEdit;
    delete dlg.data();
    return changed;
}

} // namespace masterdata
