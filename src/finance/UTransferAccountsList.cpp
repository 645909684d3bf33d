/*
 * Describes the transfer list as data and leaves the work to TFFFinanceDocList: ListDef fills one
 * FinanceListDef with titles, columns, record keys and delete behaviour, and the constructor hands
 * it to the base.
 */
#include "UTransferAccountsList.h"

namespace finance {

namespace {

FinanceListDef ListDef() {
    FinanceListDef s;
    s.title = "资金转账查询";
    s.caption = "资金转账列表";
    s.stateWord = "转账";
    s.operation = "Storage_model/readFinanceAccountsDataRowS";
    s.tblType = nullptr;
    s.partner = false;
    s.staff = true;
    s.account = false;
    s.numberLabel = "单号";
    s.numberKey = "Code";
    s.enterOnNumber = false;
    s.columns = {
        {"A", "序", 30, core::ColAlign::Center, false, false, false},
        {"B", "操作", 60, core::ColAlign::Center, false, false, false},
        {"单据日期", nullptr, 90, core::ColAlign::Center, false, false, false},
        {"经手人", nullptr, 80, core::ColAlign::Left, false, false, false},
        {"单据编号", nullptr, 120, core::ColAlign::Center, false, false, false},
        {"转出账户", nullptr, 130, core::ColAlign::Left, false, false, true},
        {"转入账户", nullptr, 130, core::ColAlign::Left, false, false, true},
        {"金额", nullptr, 80, core::ColAlign::Right, false, false, true},
        {"结算方式", nullptr, 90, core::ColAlign::Center, false, false, true},
        {"结算单号", nullptr, 90, core::ColAlign::Left, false, false, true},
        {"备注", nullptr, 300, core::ColAlign::Left, false, false, false},
        {"F_ID", nullptr, 0, core::ColAlign::Center, true, false, false},
    };
    // The record key is also the name of the last column, whose width is 0, so the id travels with
    // its row without taking up space.
    s.idKey = "F_ID";
    s.idCol = "F_ID";
    s.userKey = "F_UserID";
    s.auditKey = "F_Auditing";
    s.auditCol = nullptr;
    s.openWith = core::mtTransferAccounts;
    s.deleteQuestion = "确认要删除该单据吗？";
    s.deleteBy = FinanceListDef::Delete::Transfer;
    s.requeryAfterDelete = true;
    s.fitRows = true;
    return s;
}

} // namespace

// ListDef is a free function because its result is needed as a base argument, before any member of
// this class exists.
TFFTransferAccountsList::TFFTransferAccountsList(QWidget* parent)
    : TFFFinanceDocList(parent, ListDef()) {}

} // namespace finance
