/*
 * Saves, reads and forgets login passwords under a key made from enterprise number and user name.
 * Calls go through CredentialStore, which gives the registered store or else the system one.
 * Keychain jobs are asynchronous, and RunJob makes them blocking with a local event loop. Without
 * QUILLO_HAVE_KEYCHAIN the system store's reads and writes return false.
 */
#include "RememberedLogin.h"

#include "core/util/MessageSink.h"

#include <QEventLoop>
#include <QTimer>
#ifdef QUILLO_HAVE_KEYCHAIN
#include <qt6keychain/keychain.h>
#endif

namespace core {

namespace {

const char* kService = "QuilloStock";

#ifdef QUILLO_HAVE_KEYCHAIN
// Runs a job to its end; the store may not answer at all, so the wait is bounded.
bool RunJob(QKeychain::Job& job) {
    QEventLoop loop;
    bool done = false;
    // done tells a finished job from a timeout, as both end the loop.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    // The callers keep the job on their stack, so it must not delete itself.
    job.setAutoDelete(false);
    job.start();
    // If the job finished during start(), its quit() came too early to count, and exec() would
    // wait for the 10-second timer.
    if (!done)
        loop.exec();
    return done && job.error() == QKeychain::NoError;
}
#endif

class SystemStore : public ICredentialStore {
public:
    bool Write(const QString& account, const QString& secret) override {
#ifdef QUILLO_HAVE_KEYCHAIN
        QKeychain::WritePasswordJob job{QString::fromLatin1(kService)};
        job.setKey(account);
        job.setTextData(secret);
        return RunJob(job);
#else
        return false;
#endif
    }
    bool Read(const QString& account, QString& secret) override {
#ifdef QUILLO_HAVE_KEYCHAIN
        QKeychain::ReadPasswordJob job{QString::fromLatin1(kService)};
        job.setKey(account);
        if (!RunJob(job))
            return false;
        secret = job.textData();
        return true;
#else
        return false;
#endif
    }
    void Remove(const QString& account) override {
#ifdef QUILLO_HAVE_KEYCHAIN
        QKeychain::DeletePasswordJob job{QString::fromLatin1(kService)};
        job.setKey(account);
        RunJob(job);
#endif
    }
};

SystemStore g_system;
ICredentialStore* g_store = nullptr;
bool g_told = false;

} // namespace

void SetCredentialStore(ICredentialStore* store) {
    // Only the pointer is kept, so the store must stay alive until another one or null is set.
    g_store = store;
    g_told = false;
}

ICredentialStore& CredentialStore() {
    return g_store ? *g_store : g_system;
}

QString RememberedAccount(const QString& cntt, const QString& user) {
    return cntt + QLatin1Char('/') + user;
}

void RememberPassword(const QString& cntt, const QString& user, const QString& password,
                      QWidget* owner) {
    const QString account = RememberedAccount(cntt, user);
    if (password.isEmpty()) {
        CredentialStore().Remove(account);
        return;
    }
    if (!CredentialStore().Write(account, password) && !g_told) {
        g_told = true;
        ShowInfoMess(owner, QStringLiteral("本机没有可用的系统凭据存储，无法记住密码。"));
    }
}

// An empty result stands for a missing name, an unknown login and a failed read alike.
QString RecallPassword(const QString& cntt, const QString& user) {
    QString secret;
    if (cntt.isEmpty() || user.isEmpty() ||
        !CredentialStore().Read(RememberedAccount(cntt, user), secret))
        return {};
    return secret;
}

} // namespace core
