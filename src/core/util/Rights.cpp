/*
 * Decides from the login answer held in the session whether the user may open a screen, use a
 * report template or see a price. The menu and template checks look up the needed codes in fixed
 * tables, then go through CheckAnyRight, which tries CheckRight for one right at a time and shows
 * the refusal when none is granted. CheckRight itself is silent and lets the main account through
 * before it reads the rights list. No answer is cached, so a changed session counts from the next
 * check on.
 */
#include "Rights.h"

#include "MessageSink.h"
#include "SessionHost.h"

#include <wire/Json.h>

#include <QHash>
#include <QStringList>
#include <sstream>
#include <vector>

namespace core {

namespace {

// Splits at commas and trims blanks and tabs, so "10001, 10018" gives "10001" and "10018". An
// empty text gives no items at all, while a blank between two commas stays in the list as an empty
// item.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        const auto a = item.find_first_not_of(" \t");
        const auto b = item.find_last_not_of(" \t");
        items.push_back(a == std::string::npos ? std::string() : item.substr(a, b - a + 1));
    }
    return items;
}

// A missing section, a missing key and an empty value all give "". Callers compare text, so a flag
// sent as the number 1 reads the same as "1".
std::string SectionText(const Json& session, const char* section, const char* key) {
    if (!session.is_object())
        return {};
    auto s = session.find(section);
    if (s == session.end() || !s->is_object())
        return {};
    auto v = s->find(key);
    return v == s->end() ? std::string() : wire::ValueText(*v);
}

// Accepts a flag in several JSON types; a missing key, null, 2 or "TRUE" count as not granted.
bool FlagSet(const Json& element, const std::string& key) {
    auto it = element.find(key);
    if (it == element.end())
        return false;
    if (it->is_boolean())
        return it->get<bool>();
    // A flag written as 1 or "true" reads the same as true.
    if (it->is_number())
        return it->get<double>() == 1;
    if (it->is_string())
        return *it == "1" || *it == "true";
    return false;
}

// S.UG_List as an array: the session may hold it as an array or as its JSON text.
Json RightsList(const Json& session) {
    // These tests must come before the const operator[] below, which may not be used with an
    // absent key.
    if (!session.is_object() || !session.contains("S") || !session["S"].is_object())
        return Json();
    const Json& s = session["S"];
    auto it = s.find("UG_List");
    if (it == s.end())
        return Json();
    if (it->is_array())
        return *it;
    // Text that does not parse to an array ends in the null value below, which CheckRight takes as
    // no rights.
    if (it->is_string()) {
        auto parsed = wire::ParseLenient(it->get<std::string>());
        if (parsed.ok && parsed.value.is_array())
            return parsed.value;
    }
    return Json();
}

QWidget* Owner() {
    return SessionHost().MainWindow();
}

} // namespace

QString NoRightMessage() {
    return QStringLiteral("抱歉，您没有操作的权限，请联系管理员！");
}

bool CheckRight(const Json& session, const std::string& codes, const std::string& right) {
    // The main account passes for every code and right, even when the rights list is missing.
    if (SectionText(session, "S", "US_IsMain") == "1")
        return true;
    const Json list = RightsList(session);
    if (!list.is_array() || list.empty())
        return false;
    const auto wanted = SplitList(codes);
    // A matching code without the flag does not end the search: for "10004,10019", an entry 10004
    // with J1 off and a later 10019 with J1 on still grants J1.
    for (const Json& element : list) {
        if (!element.is_object() || !element.contains("ReCode"))
            continue;
        // Compared as text, so a ReCode sent as the number 10004 matches the wanted "10004".
        const std::string code = wire::ValueText(element["ReCode"]);
        if (std::find(wanted.begin(), wanted.end(), code) == wanted.end())
            continue;
        if (right.empty() && FlagSet(element, "J1"))
            return true;
        if (!right.empty() && FlagSet(element, right))
            return true;
    }
    return false;
}

bool CheckRight(const std::string& codes, const std::string& right) {
    return CheckRight(SessionHost().UserData(), codes, right);
}

// Stops at the first right granted, so the message appears once, after the last one has failed. An
// empty rights list leaves nothing to try and is refused, for the main account too.
bool CheckAnyRight(const std::string& codes, const std::string& rights) {
    for (const std::string& right : SplitList(rights))
        if (CheckRight(codes, right))
            return true;
    ShowInfoMess(Owner(), NoRightMessage());
    return false;
}

bool HasAnyRight(const std::string& codes, const std::string& rights) {
    return CheckAnyRight(codes, rights);
}

// A pure lookup that neither reads the session nor shows a message. The texts in the result are
// string literals, so it can be kept for any time. An empty return value has the default kind,
// Refused.
MenuRight MenuRightOf(int mt) {
    // One of these is enough: J3 alone on a matching code opens a screen that asks for kEdit.
    static constexpr const char* kEdit = "J2,J3,J4,J5";
    static constexpr const char* kBrowse = "J1";
    // kIn and kOut differ in their first two codes only; 10007, 10021, 10022 and 10023 are in
    // both.
    static constexpr const char* kIn = "10002,10003,10007,10021,10022,10023";
    static constexpr const char* kOut = "10005,10006,10007,10021,10022,10023";
    auto check = [](const char* codes, const char* rights) {
        return MenuRight{MenuRight::Check, codes, rights};
    };
    if (!IsMenuType(mt))
        return {};
    switch (TMenuType(mt)) {
    case mtCmmdtList:
    case mtCmmdtEdit:
        return check("10013", kEdit);
    case mtCust:
        return check("10015", kEdit);
    case mtOdre:
    case mtSellToOdres:
    case mtAutoOdres:
        return check("10001,10018", kEdit);
    case mtOdreList:
        return check("10001,10018", kBrowse);
    case mtStrgUp:
    case mtOtherStrgUp:
        return check(kIn, kEdit);
    // Narrower than kIn: a user whose only code is 10007 is refused here but can pass for
    // mtOtherStrgUpList.
    case mtStrgUpList:
        return check("10002,10003", kBrowse);
    case mtOtherStrgUpList:
        return check(kIn, kBrowse);
    case mtSell:
        return check("10004,10019", kEdit);
    case mtSellList:
        return check("10004,10019", kBrowse);
    case mtStrgWn:
    case mtOtherStrgWn:
        return check(kOut, kEdit);
    case mtStrgWnList:
        return check("10005,10006", kBrowse);
    case mtOtherStrgWnList:
        return check(kOut, kBrowse);
    case mtOdresTrack:
    case mtOdreDetails:
    case mtOdresSum:
    case mtOdresSumSupp:
    case mtOdresPayment:
        return check("10053", kBrowse);
    case mtSellTrack:
    case mtSellDetails:
    case mtSellSumCmmdt:
    case mtSellSumCust:
    case mtSellSumCmmdtSell:
    case mtSellPayment:
    case mtSellRanking:
        return check("10054", kBrowse);
    case mtDepotTo:
        return check("10007", kEdit);
    case mtDepotToList:
        return check("10007", kBrowse);
    case mtTakeStock:
        return check("10021", kEdit);
    case mtTakeStockList:
        return check("10021", kBrowse);
    case mtCostAdjustment:
        return check("10010", kEdit);
    case mtCostAdjustmentList:
        return check("10010", kBrowse);
    case mtInstall:
        return check("10022", kEdit);
    case mtDismantle:
        return check("10023", kEdit);
    case mtInstallList:
        return check("10022", kBrowse);
    case mtDismantleList:
        return check("10023", kBrowse);
    case mtFinance:
        return check("10011,10012", kEdit);
    case mtFinanceList:
        return check("10011,10012", kBrowse);
    case mtWriteOff:
        return check("10026", kEdit);
    case mtWriteOffList:
        return check("10026", kBrowse);
    case mtFinanceOther:
        return check("10030,10031", kEdit);
    case mtFinanceOtherList:
        return check("10030,10031", kBrowse);
    case mtTransferAccounts:
        return check("10032", kEdit);
    case mtTransferAccountsList:
        return check("10032", kBrowse);
    case mtDepotBalance:
    case mtReceiveAndDispatch:
    case mtReceiveAndDispatchSum:
    case mtShel:
    case mtShelSurplus:
    case mtIMEIList:
    case mtIMEISurplus:
        return check("10052", kBrowse);
    case mtCashBank:
    case mtFreList:
    case mtPayable:
    case mtReceivable:
    case mtCustStatement:
    case mtOtherBP:
    case mtSellProfit:
    case mtSellRankingLR:
    case mtPriceIn:
    case mtPriceOut:
    case mtInvoice:
        return check("10055", kBrowse);
    case mtOdresInvoice:
        return check("10035", kEdit);
    case mtOdresInvoiceList:
        return check("10035", kBrowse);
    case mtSellInvoice:
        return check("10034", kEdit);
    case mtSellInvoiceList:
        return check("10034", kBrowse);
    case mtUser:
        return check("10046", kEdit);
    case mtDepotInitia:
        return check("10045", kEdit);
    case mtNew:
    case mtMessBrowser:
        return {MenuRight::Allowed};
    case mtSupp:
        return {};
    // The range test relies on the order of the enumerators in TMenuType: one inserted between its
    // two ends opens without a check unless it has a case above. Outside the range, a type without
    // a case is refused.
    default:
        // The partner-network screens.
        if (mt >= mtOdresToCricles && mt <= mtStrategy)
            return {MenuRight::Allowed};
        return {};
    }
}

bool CheckMenuRight(int mt) {
    const MenuRight r = MenuRightOf(mt);
    if (r.kind == MenuRight::Allowed)
        return true;
    // Returning before CheckAnyRight is what keeps this refusal silent.
    if (r.kind == MenuRight::Refused)
        return false;
    return CheckAnyRight(r.codes, r.rights);
}

namespace {
struct TempletRow {
    const char* names;
    const char* codes;
    // When set, J1 is asked for whatever right the caller names.
    bool browseOnly;
};
// Finds the row whose name list holds the template, or null. The match is exact, including ".grf"
// and the kind of parentheses, which are ASCII in some names and full-width in others. The rows
// are static, so the pointer stays valid.
const TempletRow* FindTempletRow(const QString& templateName) {
    static const TempletRow rows[] = {
        {"进货订单,进货订单查询,以销转进订单,智能补货", "10001,10018", false},
        {"订单入库单,进货入库单,其它入库单,盘盈入库单,进货入库查询,其它入库查询",
         "10002,10003,10007,10021,10022,10023", false},
        {"订单出库单,销售出库单,其它出库单,盘亏出库单,销售出库查询,其它出库查询",
         "10005,10006,10007,10021,10022,10023", false},
        {"销售订单,销售订单查询", "10004,10019", false},
        {"进货发票,进货收票记录", "10035", false},
        {"销售开票,销售开票记录", "10034", false},
        {"拆卸单,拆卸单历史查询", "10023", false},
        {"组装单,组装单历史查询", "10022", false},
        {"库存盘点,盘点历史查询", "10021", false},
        {"仓库调拨查询,库存调拨单", "10007", false},
        {"资金转账查询,资金转账单", "10032", false},
        {"其它收支单查询,其它收款单,其它付款单", "10030,10031", false},
        {"收款单,付款单,往来收支单", "10011,10012", false},
        {"预收冲应收,预付冲应付,应收冲应付,应付冲应收,应收转应收,应付转应付,财务核销单查询",
         "10026", false},
        {"人脉圈管理", "10015", false},
        {"进货付款一览表,进货汇总表(商品),进货明细表,采购订单跟踪表,进货汇总表(供应商)", "10053",
         true},
        {"销售收款一览表,销售排行表,销售汇总表（按销售人员）,销售汇总表（按商品）,"
         "销售汇总表（按客户）,销售明细表,销售订单跟踪表",
         "10054", true},
        {"序列号结余,保质期结余,序列号出入明细,保质期出入明细,收发明细表,库存余额表,收发汇总表",
         "10052", true},
        {"销售排行(利润),销售利润表,往来对账单,发票对账单,应付账款明细,应收账款明细,现金银行报表,"
         "其它收支明细",
         "10055", true},
    };
    for (const TempletRow& row : rows) {
        const QStringList names = QString::fromUtf8(row.names).split(QLatin1Char(','));
        for (const QString& name : names)
            if (name + QStringLiteral(".grf") == templateName)
                return &row;
    }
    return nullptr;
}
} // namespace

// Tells an unknown name from a missing right, since CheckTempletRight returns false for both.
bool IsListedTemplet(const QString& templateName) {
    return FindTempletRow(templateName) != nullptr;
}

bool CheckTempletRight(const QString& templateName, const std::string& right) {
    const TempletRow* row = FindTempletRow(templateName);
    if (!row)
        return false;
    // For example, "销售明细表.grf" with J3 is checked as J1 on 10054, while "销售订单.grf" with J3 is
    // checked as J3 on 10004 or 10019.
    return CheckAnyRight(row->codes, row->browseOnly ? "J1" : right);
}

// Silent, and without a shortcut for the main account: only the key of the price itself counts,
// such as US_PrXS for "零售价". An unknown caption is refused.
bool HasPriceRight(const QString& caption) {
    static const QHash<QString, const char*> keys = {
        {QStringLiteral("成本价"), "US_PrCB"},  {QStringLiteral("零售价"), "US_PrXS"},
        {QStringLiteral("批发价"), "US_PrPf"},  {QStringLiteral("VIP价"), "US_PrVip"},
        {QStringLiteral("最低价"), "US_PrLow"},
    };
    auto it = keys.constFind(caption);
    if (it == keys.constEnd())
        return false;
    return SectionText(SessionHost().UserData(), "S", *it) == "1";
}

void CheckFirstRunGuide() {
    const Json& session = SessionHost().UserData();
    // The whole text must be a number: "0" gives 0, but "", "0x" and an overflowing value give -1.
    // A missing OR_ISConfig is therefore not taken for 0, and the guide stays closed.
    auto asInt = [](const std::string& text) {
        try {
            size_t used = 0;
            const int v = std::stoi(text, &used);
            return used == text.size() ? v : -1;
        } catch (...) {
            return -1;
        }
    };
    if (asInt(SectionText(session, "M", "OR_ISConfig")) == 0 &&
        asInt(SectionText(session, "S", "US_IsMain")) == 1)
        SessionHost().OpenMenuItem(mtNew, QString());
}

} // namespace core
