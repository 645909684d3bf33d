// public_model/getNewPBHR: the next free document number of a kind, shown, not reserved.
#include "LedgerOps.h"

#include <cstring>

namespace ops {

namespace {

namespace lg = store::ledger;

// One accepted request. The same tblID and fidName recur with several onIdx values, so onIdx is
// what tells the rows apart, and it alone is passed on to choose the number.
struct NumberSeries {
    const char* tblID;
    const char* fidName;
    int onIdx;
};

// The requests the screens send; anything else is refused.
constexpr NumberSeries kSeries[] = {
    {"1007", "o_code", 10001},  {"1007", "o_code", 10004},  {"1016", "SR_Code", 10002},
    {"1016", "SR_Code", 10003}, {"1016", "SR_Code", 10005}, {"1016", "SR_Code", 10006},
    {"1016", "SR_Code", 10007}, {"1016", "SR_Code", 10010}, {"1016", "SR_Code", 10022},
    {"1016", "SR_Code", 10023}, {"1006", "F_code", 10011},  {"1006", "F_code", 10012},
    {"1006", "F_code", 10030},  {"1006", "F_code", 10031},  {"1006", "F_code", 10032},
    {"1035", "W_Code", 10026}};

OpResult GetNewPBHR(OpContext& ctx) {
    const wire::Json args = ArgsJson(ctx);
    const std::string tbl = lg::TextOf(args, "tblID");
    const std::string fid = lg::TextOf(args, "FidName");
    const std::int64_t idx = lg::IntOf(lg::Member(args, "OnIdx"));
    // All three values must match the same row. "1016", "SR_Code" and 10005 match the fifth row
    // and give the next number for 10005; "1007", "o_code" and 10005 match none and fall through
    // to the refusal.
    for (const NumberSeries& s : kSeries)
        if (tbl == s.tblID && fid == s.fidName && idx == s.onIdx)
            return OpResult::Ok(lg::PeekNextNumber(ctx.db, ctx.accountId, s.onIdx));
    return OpResult::Fail("单据编号请求的参数不正确！");
}

const OpRegistrar kNewNo({"public_model/getNewPBHR", false, {}, GetNewPBHR});

} // namespace

} // namespace ops
