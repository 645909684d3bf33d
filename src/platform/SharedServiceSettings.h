#pragma once
// The [Service] settings of parameter.ini that the client and Update both read. Update has no
// client core, so the reading lives here, given the ini file's path.
#include <QString>

namespace platform {

// Section [Service] value of key, or fallback when missing or empty.
QString ReadServiceSetting(const QString& iniPath, const QString& key, const QString& fallback);

// scheme://host[:port] of the service without a trailing slash: QUILLO_SERVICE_URL when set,
// else [Service] ServiceBase, else http://127.0.0.1:8731.
QString ServiceBaseFromIni(const QString& iniPath);

// Hex Ed25519 public key that checks downloaded program files ([Service] PublisherKey).
QString PublisherKeyFromIni(const QString& iniPath);

// The host part of a web root ("shop.example" of "http://shop.example:8731").
QString HostOfBase(const QString& base);

} // namespace platform
