/*
 * Asks Qt for the machine's address and name afresh at each call, keeping nothing between calls.
 */
#include "HostInfo.h"

#include <QHostAddress>
#include <QNetworkInterface>
#include <QSysInfo>

namespace core {

std::string HostLocalIp() {
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& nif : interfaces) {
        const auto flags = nif.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
            (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : nif.addressEntries()) {
            const QHostAddress ip = entry.ip();
            // The first match in Qt's interface order wins, so with several active adapters that
            // order decides. IPv6 addresses are passed over.
            if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback())
                return ip.toString().toStdString();
        }
    }
    return {};
}

std::string HostComputerName() {
    // A 20-character name loses its last five characters.
    return QSysInfo::machineHostName().left(15).toStdString();
}

} // namespace core
