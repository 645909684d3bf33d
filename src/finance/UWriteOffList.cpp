/*
 * Describes the list of saved offsets as one block of data and hands it to the shared finance
 * list, so the constructor adds no behaviour of its own.
 */
#include "UWriteOffList.h"

namespace finance {

namespace {

FinanceListDef ListDef() {
    FinanceListDef s;
    s.title = "财务核销单查询";
    s.caption = "财务核销单列表";
    s.stateWord = "财务核销单";
    s.operation = "financehx_r_model/GetWriteOffList";
    s.tblType = nullptr;
    s.partner = true;
    s.staff = false;
    s.account = false;
    s.numberLabel = "单号";
    s.numberKey = "Dh";
    s.enterOnNumber = true;
    // The two zero-width columns carry values for code rather than for the reader. idCol below
    // names W_ID, so that column has to stay in this list.
    s.columns = {
        {"A", "序", 30, core::ColAlign::Center, false, false, false},
        {"B", "操作", 60, core::ColAlign::Center, false, false, false},
        {"W_Date", "单据日期", 100, core::ColAlign::Center, false, false, false},
        {"W_Code", "单据编号", 120, core::ColAlign::Center, false, false, false},
        {"W_TypeTxt", "单据类型", 90, core::ColAlign::Center, false, false, false},
        {"W_Auditing", "审核", 40, core::ColAlign::Center, false, true, false},
        {"CustNm", "往来单位", 400, core::ColAlign::Left, false, false, false},
        {"W_Amount", "核销金额", 80, core::ColAlign::Right, false, false, false},
        {"W_Node", "备注", 300, core::ColAlign::Left, false, false, false},
        {"W_ID", "W_ID", 0, core::ColAlign::Center, true, false, false},
        {"W_ReCode", "W_ReCode", 0, core::ColAlign::Center, true, false, false},
    };
    s.idKey = "W_ID";
    s.idCol = "W_ID";
    s.userKey = "W_UserID";
    // The audit state goes by two names, o_auditing as key and W_Auditing as column, while the id
    // uses W_ID for both, so a rename has to look at each one separately.
    s.auditKey = "o_auditing";
    s.auditCol = "W_Auditing";
    s.openWith = core::mtWriteOff;
    s.deleteQuestion = "确认要删除该核销单据吗？";
    s.deleteBy = FinanceListDef::Delete::WriteOff;
    s.requeryAfterDelete = true;
    s.fitRows = false;
    return s;
}

} // namespace

TFFWriteOffList::TFFWriteOffList(QWidget* parent) : TFFFinanceDocList(parent, ListDef()) {}

} // namespace finance
