/*
 * Describes the receipt and payment list as data and hands that description to TFFFinanceDocList
 * when the screen is constructed. ListDef fills a fresh FinanceListDef with the texts, request
 * name, filter switches, columns and row keys, and the class adds no behaviour of its own. A
 * change to what this list shows or asks for therefore starts in ListDef.
 */
#include "UFinanceList.h"

namespace finance {

namespace {

FinanceListDef ListDef() {
    FinanceListDef s;
    s.title = "往来收支单";
    s.caption = "往来收支单列表";
    s.stateWord = "收支单";
    s.operation = "Storage_model/readFinanceDataList";
    s.tblType = "10011,10012";
    s.partner = true;
    s.staff = true;
    s.account = true;
    s.numberLabel = "收支单号";
    s.numberKey = "Code";
    s.enterOnNumber = false;
    // An entry gives the field key, a header text where it differs from the key, the width and the
    // alignment. The last flag is set on the five columns whose values belong to one settlement
    // row and not to the whole document.
    s.columns = {
        {"A", "序", 30, core::ColAlign::Center, false, false, false},
        {"B", "操作", 80, core::ColAlign::Center, false, false, false},
        {"单据日期", nullptr, 90, core::ColAlign::Center, false, false, false},
        {"单据编号", nullptr, 120, core::ColAlign::Center, false, false, false},
        {"单据类型", nullptr, 90, core::ColAlign::Center, false, false, false},
        {"F_Auditing", "审核", 40, core::ColAlign::Center, false, true, false},
        {"往来单位", nullptr, 200, core::ColAlign::Left, false, false, false},
        {"结算账户", nullptr, 100, core::ColAlign::Left, false, false, true},
        {"结算金额", nullptr, 80, core::ColAlign::Right, false, false, true},
        {"结算方式", nullptr, 90, core::ColAlign::Left, false, false, true},
        {"结算单号", nullptr, 90, core::ColAlign::Center, false, false, true},
        {"分项备注", nullptr, 100, core::ColAlign::Left, false, false, true},
        {"结算合计", nullptr, 80, core::ColAlign::Right, false, false, false},
        {"核销金额", nullptr, 80, core::ColAlign::Right, false, false, false},
        {"折扣", nullptr, 70, core::ColAlign::Right, false, false, false},
        {"预收金额", nullptr, 70, core::ColAlign::Right, false, false, false},
        {"经手人", nullptr, 70, core::ColAlign::Center, false, false, false},
        {"备注", nullptr, 100, core::ColAlign::Left, false, false, false},
        {"FID", nullptr, 0, core::ColAlign::Center, true, false, false},
        {"FReCode", nullptr, 0, core::ColAlign::Center, true, false, false},
    };
    s.idKey = "F_ID";
    // Has to match a column key above. FID is listed there with width 0, so a row carries its id
    // without showing it.
    s.idCol = "FID";
    s.userKey = "F_UserID";
    s.auditKey = "F_Auditing";
    s.auditCol = "F_Auditing";
    s.openWith = core::mtFinance;
    s.deleteQuestion = "确认要删除该单据吗？";
    s.deleteBy = FinanceListDef::Delete::Finance;
    s.requeryAfterDelete = false;
    s.fitRows = true;
    return s;
}

} // namespace

TFFFinanceList::TFFFinanceList(QWidget* parent) : TFFFinanceDocList(parent, ListDef()) {}

} // namespace finance
