#pragma once
// Service operations by "model/method" name, registered per file by static registrars.
#include "ServiceSettings.h"
#include "store/Db.h"
#include "wire/Json.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace ops {

// The right an operation needs: a document-kind code and one of its flags J1..J7.
struct Right {
    int reCode = 0; // 0 = no right needed
    int flag = 0;   // 1..7 for J1..J7
    // Instead of one flag: any of these, as AnyOf(2, 3, 4) gives them.
    unsigned anyFlags = 0;
};

// The flags of a document kind's rights.
inline constexpr int kBrowse = 1, kNew = 2, kEdit = 3, kDelete = 4, kAudit = 5;

// A mask of flags J<n> for Right::anyFlags.
constexpr unsigned AnyOf(std::initializer_list<int> flags) {
    unsigned mask = 0;
    for (int f : flags)
        mask |= 1u << f;
    return mask;
}

struct OpContext {
    store::Db& db;
    const service::ServiceSettings& settings;
    std::int64_t accountId = 0; // 0 before a login
    std::int64_t userId = 0;
    bool isMain = false;
    const wire::Json& user; // the decoded user part
    const std::string& args;
};

// Writes a val too large to hold as JSON text, piece by piece, from the store (with the request's
// store connection, after the operation has returned). False when it could not finish.
using ValWriter =
    std::function<bool(store::Db& db, const std::function<bool(std::string_view)>& out)>;

struct OpResult {
    wire::Json val = "";
    ValWriter streamVal; // when set, it writes val (the reply goes out as a stream)
    int state = 0;
    std::string mess;
    std::optional<wire::Json> messTip;

    static OpResult Ok(wire::Json val, std::string mess = {}) {
        OpResult r;
        r.val = std::move(val);
        r.state = 1;
        r.mess = std::move(mess);
        return r;
    }
    static OpResult Stream(ValWriter writer) {
        OpResult r;
        r.streamVal = std::move(writer);
        r.state = 1;
        return r;
    }
    static OpResult Fail(std::string mess, wire::Json val = "") {
        OpResult r;
        r.val = std::move(val);
        r.state = 0;
        r.mess = std::move(mess);
        return r;
    }
};

using OpHandler = std::function<OpResult(OpContext&)>;

struct OpInfo {
    std::string name; // "model/method"
    bool preLogin = false;
    Right right;
    OpHandler handler;
};

void RegisterOp(OpInfo info);
// Case-insensitive; nullptr when unknown.
const OpInfo* FindOp(std::string_view name);

struct OpRegistrar {
    explicit OpRegistrar(OpInfo info) { RegisterOp(std::move(info)); }
};

} // namespace ops
