#pragma once
// The stock-in and stock-out screens against the demo shop's service: open a screen, type a
// partner and lines as a clerk would, save, and read balances back from the service's store.
#include "cache/CacheFixture.h"
#include "core/util/MessageSink.h"
#include "store/Db.h"
#include "store/ledger/Ledger.h"
#include "trade/TFFStrgUp.h"
#include "trade/TFFStrgWn.h"
#include "workspace/entry/EntryHooks.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>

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
        if (s->ACB_User->currentIndex() < 0 && s->ACB_User->count() > 0)
            s->ACB_User->setCurrentIndex(0);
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

    // The partner by its pinyin initials, taken from the type-ahead list.
    static bool partner(trade::TFFStockEntry* s, const QString& py) {
        s->AEDT_Supp->setFocus();
        s->AEDT_Supp->clear();
        type(py);
        if (!s->APNL_Tip->isVisible())
            return false;
        enter();
        return s->AEDT_Supp->property("Tag").toInt() > 0;
    }
    // A line: the commodity by its pinyin from the type-ahead, then quantity and price.
    static bool line(trade::TFFStockEntry* s, int row, const QString& py, const QString& qty,
                     const QString& price) {
        const int nameCol = s->GetColIdx(QStringLiteral("商品名称"));
        s->Editors()->EditCell(nameCol, row);
        type(py);
        if (!s->APNL_Tip->isVisible())
            return false;
        enter();
        if (s->GetCells(QStringLiteral("C_ID"), row).isEmpty())
            return false;
        s->Editors()->CloseEditor(false);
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
