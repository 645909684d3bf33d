#pragma once
// The stock-in and stock-out screens against the demo shop's service: open a screen, type a
// partner and lines as a clerk would, save, and read balances back from the service's store.
#include "cache/CacheFixture.h"
#include "core/gateway/UServiceOps.h"
#include "core/util/MessageSink.h"
#include "store/CacheStore.h"
#include "store/Db.h"
#include "store/ledger/Ledger.h"
#include "trade/TFFStrgUp.h"
#include "trade/TFFStrgWn.h"
#include "workspace/entry/EntryHooks.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

using Json = nlohmann::ordered_json;

struct StockDay {
    CacheFixture fx;
    QStringList messages;
    QStringList asked;
    bool answer = true;
    std::unique_ptr<QWidget> window;

    bool start() {
        core::SetInfoMessageHandler([this](QWidget*, const QString& t) { messages << t; });
        core::SetAskMessageHandler([this](QWidget*, const QString& t) {
            asked << t;
            return answer;
        });
        return fx.start();
    }
    // Before each test: no messages or questions kept, questions answered yes, no entry hooks.
    void reset() {
        messages.clear();
        asked.clear();
        answer = true;
        workspace::DocumentEntryHooks() = {};
    }
    void stop() {
        window.reset();
        core::NetworkManager()->clearConnectionCache();
        fx.service.stop();
    }

    template <class Screen> Screen* open(const QString& param = QString()) {
        window = std::make_unique<QWidget>();
        auto* lay = new QVBoxLayout(window.get());
        auto* s = new Screen(window.get());
        lay->addWidget(s);
        window->resize(1500, 800);
        window->show();
        QApplication::setActiveWindow(window.get());
        (void)QTest::qWaitForWindowActive(window.get());
        s->ACreate(param);
        if (s->ACB_User->count() == 0)
            core::ComboAddItem(s->ACB_User, QStringLiteral("1"), QStringLiteral("管理员"));
        if (s->ACB_User->currentIndex() < 0)
            s->ACB_User->setCurrentIndex(0);
        if (s->ACB_Depot->count() <= 1) {
            // The session of the test carries no warehouse list: the shop's own.
            QStringList pairs;
            for (const Json& d : store::CacheRowsWhere(fx.store(), 1, 1005, "1 = 1", {}, ""))
                pairs << QString::fromStdString(wire::ValueText(d["d_ID"]) + " " +
                                                wire::ValueText(d["d_dname"]));
            core::ComboLoadPairs(s->ACB_Depot, pairs.join(','), true);
            s->SetDepotList(pairs.join(','));
        }
        const int depot = s->ACB_Depot->findText(QStringLiteral("主仓库"));
        s->ACB_Depot->setCurrentIndex(depot);
        return s;
    }

    static void type(const QString& text) {
        for (QChar c : text) {
            QWidget* w = QApplication::focusWidget();
            if (!w)
                return;
            if (c.unicode() < 0x80)
                QTest::keyClick(w, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    static void enter() {
        if (QWidget* w = QApplication::focusWidget())
            QTest::keyClick(w, Qt::Key_Return);
    }

    // An id of the shop's master data by its pinyin initials ("" when not found).
    QString idOf(int table, const char* idCol, const char* pyCol, const QString& py) {
        const Json rows = store::CacheRowsWhere(fx.store(), 1, table, std::string(pyCol) + " = ?",
                                                {py.toStdString()}, "");
        return rows.empty() ? QString() : QString::fromStdString(wire::ValueText(rows[0][idCol]));
    }
    // The partner as the picker hands it over.
    bool partner(trade::TFFStockEntry* s, const QString& py) {
        const QString id = idOf(1021, "CU_ID", "CU_Py", py);
        if (id.isEmpty()) {
            qWarning() << "no partner" << py;
            return false;
        }
        workspace::DocumentEntryHooks().selectPartner = [id](QWidget*, QString& name, QString&,
                                                             QString& out, int) {
            name = QStringLiteral("伙伴") + id;
            out = id;
            return true;
        };
        s->AMB_Supp->click();
        return s->AEDT_Supp->property("Tag").toInt() > 0;
    }
    // The commodity `id` picked in the name cell of line `row`; false when the line did not
    // take it.
    static bool pickInto(workspace::TFFBaseGridInput* s, int row, const QString& id) {
        s->Editors()->CloseEditor(false);
        s->Editors()->SetCurrentCell(s->GetColIdx(QStringLiteral("商品名称")), row);
        s->TipGReturn(id);
        s->Editors()->CloseEditor(false);
        return s->GetCells(QStringLiteral("C_ID"), row) == id;
    }
    // A line: the commodity from the picker, then quantity and price.
    bool line(trade::TFFStockEntry* s, int row, const QString& py, const QString& qty,
              const QString& price) {
        const QString id = idOf(1002, "c_ID", "c_Py", py);
        if (id.isEmpty()) {
            qWarning() << "no commodity" << py;
            return false;
        }
        if (!pickInto(s, row, id)) {
            qWarning() << "line not filled" << id;
            return false;
        }
        s->SetCells(QStringLiteral("数量"), row, qty);
        s->SetCells(QStringLiteral("单价"), row, price);
        s->SumGridCol();
        return true;
    }

    qint64 partnerBalance(qint64 id, bool payable) {
        store::Db db((fx.service.dataDir() + "/quillo.db").toStdString());
        return store::ledger::PartnerBalance(db, 1, id,
                                             payable ? store::ledger::BalanceKind::Payable
                                                     : store::ledger::BalanceKind::Receivable);
    }
};
