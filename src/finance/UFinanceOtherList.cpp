/*
 * Describes the list of other receipts and payments as data and gives it to TFFFinanceDocList when
 * the screen is constructed. The class itself adds nothing, so texts, filters and columns are
 * changed in ListDef.
 */
#include "UFinanceOtherList.h"

namespace finance {

namespace {

// The receipt and payment list has a function of the same name and signature; the unnamed
// namespace keeps the two from clashing at link time.
FinanceListDef ListDef() {
    FinanceListDef s;
    s.title = "其它收支单查询";
    s.caption = "其它收支单列表";
    s.stateWord = "其它收支单";
    s.operation = "Storage_model/readFinanceOtherDataList";
    // The same two codes that TFFFinanceOther::KindCode returns for receipts and payments.
    s.tblType = "10030,10031";
    s.partner = true;
    s.staff = false;
    s.account = false;
    s.numberLabel = "单号";
    s.numberKey = "Code";
    s.enterOnNumber = true;
    s.columns = {
        {"A", "序", 30, core::ColAlign::Center, false, false, false},
        {"B", "操作", 60, core::ColAlign::Center, false, false, false},
        {"单据日期", nullptr, 80, core::ColAlign::Center, false, false, false},
        {"单据编号", nullptr, 140, core::ColAlign::Center, false, false, false},
        {"单据类型", nullptr, 90, core::ColAlign::Center, false, false, false},
        {"F_Auditing", "审核", 60, core::ColAlign::Center, false, true, false},
        {"经手人", nullptr, 90, core::ColAlign::Left, false, false, false},
        {"往来单位", nullptr, 300, core::ColAlign::Left, false, false, false},
        {"摘要", nullptr, 300, core::ColAlign::Left, false, false, false},
        {"单据金额", nullptr, 80, core::ColAlign::Right, false, false, false},
        {"备注", nullptr, 100, core::ColAlign::Left, false, false, false},
        {"FID", nullptr, 0, core::ColAlign::Center, true, false, false},
        {"FReCode", nullptr, 0, core::ColAlign::Center, true, false, false},
    };
    s.idKey = "F_ID";
    // Refers to the zero-width FID column above, so renaming one means renaming the other.
    s.idCol = "FID";
    s.userKey = "F_UserID";
    s.auditKey = "F_Auditing";
    s.auditCol = "F_Auditing";
    s.openWith = core::mtFinanceOther;
    s.deleteQuestion = "确认要删除该单据吗？";
    s.deleteBy = FinanceListDef::Delete::Finance;
    s.requeryAfterDelete = false;
    s.fitRows = false;
    return s;
}

} // namespace

TFFFinanceOtherList::TFFFinanceOtherList(QWidget* parent) : TFFFinanceDocList(parent, ListDef()) {}

} // namespace finance
