#pragma once
// The local answers: operations of the client function list answered from the cache before the
// gateway goes to the service, the offline login from the cached login answer, the last-price
// lookups and the deferred price-table refresh.
#include "TSQLiteDB.h"

#include <QString>
#include <memory>
#include <string>

namespace core {

class TReadClientData {
public:
    TReadClientData();
    ~TReadClientData();

    // Answers the request text (QryType, QryData); false when it declines. Data receives the
    // result; qisToServer tells whether the answer is a success.
    bool GetClientData(const std::string& ToServerData, std::string& Data);
    bool ZGetCmmdtFromName(const QString& QryData);
    bool qisToServer = true;

private:
    bool Answer(int pos, const std::string& args, std::string& data);
    std::unique_ptr<TSQLiteDB> qSQLiteDB;
};

// True when the request text parses and its QryType is a client function.
bool IsClientFunction(const std::string& request);
// The gateway's local-first step: true when answered locally (success then holds the outcome).
bool TryClientData(const std::string& request, std::string& result, bool& success);
// Waits, letting window messages run, while another answer runs.
void WaitClientDataIdle();
bool CmmdtNameExists(const QString& name);
// Frees the global answer object (its connection) before the cache file is replaced.
void FreeClientData();

// Registers the local answers with the gateway and the gateway with synchronisation.
void InstallCacheServices();

} // namespace core
