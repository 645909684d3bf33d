#pragma once
// Synchronisation of the local cache with the service, table by table, and the refresh of the
// cached user list of an enterprise account.
#include "TSQLiteDB.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <string>

namespace core {

class ReplyStreamReader;

// What synchronisation needs of the gateway; registered by the gateway at start-up (tests
// register their own). `call` is the blocking CallService, `probe` the connectivity probe.
struct CacheServiceHooks {
    std::function<bool(const std::string& op, const std::string& args, std::string& result,
                       bool showMsg, bool showProgress)>
        call;
    std::function<bool()> probe;
};
// Setting the hooks also drops the stream hook below.
void SetCacheServiceHooks(CacheServiceHooks hooks);
const CacheServiceHooks& GetCacheServiceHooks();

// The blocking call whose reply is read while it arrives (CallServiceStream). With it the
// synchronisation writes rows as they come off the network; without it, it takes the reply's
// val as a text from `call` and writes its rows in one parse.
using CacheStreamHook =
    std::function<bool(const std::string& op, const std::string& args, ReplyStreamReader& reader,
                       bool showMsg, bool showProgress)>;
void SetCacheStreamHook(CacheStreamHook hook);

// The current account's id (session M.US_ID).
std::string CurrentAccountId();

// Table names of a code list after the list rule ("all", or the codes plus 1048); codes that
// name no table are left out.
QStringList GetTabelName(const QString& TabelIDs);
// SyncStamps for the codes: [{TableID, LastDate}] in list order.
Json GetLastDateTime(TSQLiteDB& db, const QStringList& codes, const std::string& usId);
// Applies the account's deletion log; false when a deletion failed.
bool SetLastDateTime(TSQLiteDB& db, const std::string& usId);
// Deletes other accounts' rows from the purge-list tables; false when a delete failed.
bool PurgeOtherUsers(TSQLiteDB& db, const std::string& usId);

enum class SyncResult { Ok, NoCache, PurgeFailed, CallFailed, BadReply, WriteFailed };

// Synchronises the tables of the list ("" or "all" for the full list). Every row and every
// deletion of one run commits together or not at all; the writing runs off the main thread
// while the window keeps painting, with a progress window when showProgress is set.
SyncResult UpdateToClientResult(const QString& codeList, bool showProgress);
bool UpdateToClient(const QString& codeList, bool showProgress);
// After a master-data change on the service.
bool SyncTables(const QString& codeList);
// The full synchronisation after a login, only when the service answers the probe.
bool UpdateAllToClient();

// Replaces the cached users of one enterprise account with the service's list; the cached
// login answers of users still listed are kept. False for an empty number or a failed call.
bool RefreshUserList(const QString& phone);

} // namespace core
