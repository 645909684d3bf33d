/*
 * Checks row by row which action DecideCacheOwner picks from three inputs: whether the cache has
 * an owner row, the owner it holds and whether the file was replaced. The account logging in is
 * fixed at "5", so "5" stands for the same account and "7" for another.
 */
#include "core/login/LoginCache.h"

#include <QtTest>

using namespace core;

// Lets the enum travel in a QVariant, which addColumn and QFETCH need.
Q_DECLARE_METATYPE(core::CacheOwnerAction)

class TstCacheOwner : public QObject {
    Q_OBJECT
private slots:
    void decide_data() {
        QTest::addColumn<bool>("hasRow");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<CacheOwnerAction>("action");
        // The fresh file (no owner row yet) is synchronised once.
        QTest::newRow("no row") << false << "" << false << CacheOwnerAction::WriteOwnerAndSync;
        QTest::newRow("no row, replaced")
            << false << "" << true << CacheOwnerAction::WriteOwnerAndSync;
        QTest::newRow("other account")
            << true << "7" << false << CacheOwnerAction::ProbeThenSyncOwner;
        QTest::newRow("same account") << true << "5" << false << CacheOwnerAction::Sync;
        QTest::newRow("replaced, other")
            << true << "7" << true << CacheOwnerAction::SetOwnerAndSync;
        QTest::newRow("replaced, same") << true << "5" << true << CacheOwnerAction::SetOwnerAndSync;
        QTest::newRow("replaced, empty") << true << "" << true << CacheOwnerAction::SetOwnerAndSync;
        // An empty owner in an existing row is not "no row": without a replacement it gives
        // Nothing, with one SetOwnerAndSync.
        QTest::newRow("empty owner kept") << true << "" << false << CacheOwnerAction::Nothing;
    }
    void decide() {
        QFETCH(bool, hasRow);
        QFETCH(QString, owner);
        QFETCH(bool, replaced);
        QFETCH(CacheOwnerAction, action);
        QCOMPARE(DecideCacheOwner(hasRow, owner, QStringLiteral("5"), replaced), action);
    }
};

QTEST_MAIN(TstCacheOwner)
#include "tst_cacheowner.moc"
