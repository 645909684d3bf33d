#pragma once
// Keys and addresses the client would otherwise build in. Each is read from parameter.ini,
// section [Service], falling back to the same default the system always used. The section is
// kept in memory and read again when the file changes.
#include <QString>

namespace core {

QString RequestKey();         // scrambles the two request fields; must equal the service's
QString RememberKey();        // remembered-password key
QString CachedAnswerKey();    // key of the login answer cached in the local database
QString ServiceBase();        // scheme://host[:port] of the service, no trailing slash
QString PublisherPublicKey(); // hex Ed25519 key that checks downloaded program files

// Makes the next read go to the file (after a write through QSettings elsewhere).
void ClientSettingsChanged();

// Overrides for tests and tools (empty restores the setting).
void SetServiceBaseOverride(const QString& base);

} // namespace core
