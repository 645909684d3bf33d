#pragma once
// The operation log: one entry per create, change, audit or delete of an account's record, with
// the record as it was before the change. Every operation that changes a record writes through
// AppendOperationLog, in the same transaction as the change.
#include "Db.h"

#include <cstdint>
#include <string>
#include <vector>

namespace store {

struct OperationLogEntry {
    std::int64_t accountId = 0;
    int reCode = 0;          // document-kind code of the record (LO_ReCode)
    std::int64_t dataId = 0; // record id (LO_DataID)
    std::string kindName;    // re_name, e.g. "进货订单"
    std::string operation;   // LO_Tp, e.g. "新增", "修改", "审核", "删除"
    std::int64_t userId = 0;
    std::string userName;    // LO_UserName
    std::string machineName; // LO_MachineName (the computer name the client sent)
    std::string description; // LO_Description
    std::string oldData;     // LO_OLDDATA: the record before the change, as JSON text
    std::string date;        // LO_Date; filled by AppendOperationLog when empty
};

// Returns the new entry's id.
std::int64_t AppendOperationLog(Db& db, const OperationLogEntry& entry);

struct OperationLogQuery {
    std::int64_t accountId = 0;
    int reCode = 0;          // 0 = any
    std::int64_t dataId = 0; // 0 = any
    std::int64_t userId = 0; // 0 = any
    std::string fromDate;    // "YYYY-MM-DD" or empty
    std::string toDate;      // "YYYY-MM-DD" or empty (inclusive)
    std::string operation;   // empty = any
};

// Entries of one account, oldest first.
std::vector<OperationLogEntry> ReadOperationLog(Db& db, const OperationLogQuery& query);

} // namespace store
