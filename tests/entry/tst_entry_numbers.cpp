// The document number from the service: shown in a new document, never overwriting another
// state's number, and dropped for a closed screen.
#include "EntryTestScreen.h"

#include "cache/CacheFixture.h"

#include <QApplication>
#include <QPointer>
#include <QtTest>

using namespace entrytest;

class TestEntryNumbers : public QObject {
    Q_OBJECT
    CacheFixture fx_;
    QStringList messages_;

    static TFFTestEntry* open(QWidget* parent) {
        auto* s = new TFFTestEntry(parent);
        s->resize(1000, 600);
        s->show();
        s->ACreate(QString());
        return s;
    }

private slots:
    void initTestCase() {
        core::SetInfoMessageHandler([this](QWidget*, const QString& t) { messages_ << t; });
        core::SetAskMessageHandler([](QWidget*, const QString&) { return true; });
        QVERIFY2(fx_.start(), qPrintable(fx_.service.error()));
    }
    void cleanupTestCase() {
        core::NetworkManager()->clearConnectionCache();
        fx_.service.stop();
    }

    void newDocumentShowsTheNextNumber() {
        QWidget w;
        QPointer<TFFTestEntry> a = open(&w);
        QTRY_VERIFY_WITH_TIMEOUT(!a->AEDT_DH->text().isEmpty(), 10000);
        const QString first = a->AEDT_DH->text();
        QCOMPARE(first, first.toUpper());
        // Asking shows the number without taking it: a second screen is shown the same one.
        QPointer<TFFTestEntry> b = open(&w);
        QTRY_VERIFY_WITH_TIMEOUT(!b->AEDT_DH->text().isEmpty(), 10000);
        QCOMPARE(b->AEDT_DH->text(), first);
        // The return direction has its own series.
        b->ACHK_IsIO->setChecked(false);
        b->IsIOStateChanged(b->ACHK_IsIO);
        b->setDh();
        QTRY_VERIFY_WITH_TIMEOUT(!b->AEDT_DH->text().isEmpty(), 10000);
        QVERIFY(messages_.isEmpty());
    }

    void lateRepliesChangeNothing() {
        QWidget w;
        QPointer<TFFTestEntry> s = open(&w);
        QTRY_VERIFY_WITH_TIMEOUT(!s->AEDT_DH->text().isEmpty(), 10000);
        // A new document asks again; another document is loaded before the reply arrives.
        s->NewAndClear_();
        s->SetInputState(core::isEdit);
        s->UpdateZtAndClear(s->ACHK_IsIO);
        s->AEDT_DH->setText(QStringLiteral("LOADED-1"));
        QTest::qWait(1500);
        QCOMPARE(s->AEDT_DH->text(), QStringLiteral("LOADED-1"));
        // The tab closes with a request out.
        s->SetInputState(core::isInsert);
        s->UpdateZtAndClear(s->ACHK_IsIO);
        QVERIFY(s->AClose());
        delete s.data();
        QTest::qWait(1500);
        QVERIFY(s.isNull());
    }
};

QTEST_MAIN(TestEntryNumbers)
#include "tst_entry_numbers.moc"
