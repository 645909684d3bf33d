#pragma once
// The remembered password lives in the operating system's credential store, never in
// parameter.ini. Without a store nothing is remembered and the user is told once per run.
#include <QString>
#include <functional>

class QWidget;

namespace core {

class ICredentialStore {
public:
    virtual ~ICredentialStore() = default;
    // False when no store is available.
    virtual bool Write(const QString& account, const QString& secret) = 0;
    virtual bool Read(const QString& account, QString& secret) = 0;
    virtual void Remove(const QString& account) = 0;
};

// The system store by default; tests register their own (null restores the default).
void SetCredentialStore(ICredentialStore* store);
ICredentialStore& CredentialStore();

// account: the enterprise number and the user name of the remembered login.
QString RememberedAccount(const QString& cntt, const QString& user);
// Stores or (with an empty password) forgets; shows the one-time notice over owner on failure.
void RememberPassword(const QString& cntt, const QString& user, const QString& password,
                      QWidget* owner);
QString RecallPassword(const QString& cntt, const QString& user);

} // namespace core
