#pragma once
// The local answers: operations of the client function list answered from the cache before the
// gateway goes to the service, the offline login from the cached login answer, the last-price
// lookups and the deferred price-table refresh.
#include "TSQLiteDB.h"

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// One row of a direct read: the values of the wanted fields in order, valid during the call.
using CommodityRowFn = std::function<void(const std::vector<std::string_view>& values)>;

class TReadClientData {
public:
    TReadClientData();
    ~TReadClientData();

    // Answers the request text (QryType, QryData); false when it declines. Data receives the
    // result; qisToServer tells whether the answer is a success.
    bool GetClientData(const std::string& ToServerData, std::string& Data);
    bool ZGetCmmdtFromName(const QString& QryData);
    // The rows of the local "Cmmdt_model/GetCmmdrTtlData" answer without its JSON: for each
    // matching row (same filter and order) the values of `fields` as the answer's keys read
    // ("" for a key its rows lack). False when the read fails.
    bool ReadCommodityRows(const std::string& filterText, const std::vector<std::string>& fields,
                           const CommodityRowFn& row);
    bool qisToServer = true;

private:
    void EnsureIndexes();
    bool qIndexed = false;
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
// The commodity list's rows straight from the cache (TReadClientData::ReadCommodityRows), when
// the gateway answers that operation from the cache; false otherwise (call the service then)
// and when the read fails.
bool ReadCommodityListRows(const std::string& filterText, const std::vector<std::string>& fields,
                           const CommodityRowFn& row);
// Frees the global answer object (its connection) before the cache file is replaced.
void FreeClientData();

// Registers the local answers with the gateway and the gateway with synchronisation.
void InstallCacheServices();

} // namespace core
