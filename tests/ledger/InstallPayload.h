/*
 * Builds the JSON of a save request in memory: the rows become the SubData array, the document's
 * own values become MainData, and a small wrapper holds both. The fee and the audit flag each come
 * from one argument and are copied to the head and to the rows, so the levels agree unless a test
 * edits the result afterwards.
 */
#pragma once
// The save payload of an assembly or dismantling document as the client sends it.
#include "wire/Json.h"

#include <QtGlobal>

#include <string>
#include <vector>

// One sent row of an assembly or dismantling document.
struct Row {
    qint64 commodity;
    qint64 depot;
    // Sent as given for both directions: lineCode, not a minus sign, tells whether the row adds or
    // takes stock.
    double qty;
    int lineCode; // 10002 enters stock, 10005 leaves
    std::string codes = {};
    qint64 id = 0;
    std::string del = {};
    std::string prodDate = {};
    std::string node = {};
};

inline wire::Json InstallPayload(int kind, qint64 id, const std::string& date, double fee,
                                 const std::vector<Row>& rows, bool audit = false,
                                 const std::string& note = "备注") {
    using wire::Json;
    // Starts as an explicit array so that a document without rows sends [] and not null.
    Json sub = Json::array();
    for (const Row& r : rows)
        sub.push_back({{"SRE_CmID", r.commodity},
                       {"SRE_CDeptcd", std::to_string(r.depot)},
                       {"SRE_CmUnt", "个"},
                       {"SRE_Qty", r.qty},
                       {"SRE_Price", 0},
                       {"SRE_Amount", 0},
                       // Every split row repeats the fee: counted once all the same.
                       {"SRE_Fre", fee},
                       {"SRE_IMEI", r.codes},
                       {"SRE_ShSDate", r.prodDate},
                       {"SRE_Node", r.node},
                       {"SRE_ReCode", r.lineCode},
                       {"SRE_Auditing", audit ? 1 : 0},
                       {"SRE_ID", r.id},
                       {"SRE_IsDell", r.del},
                       {"SRE_Old_Qty", "999"},
                       {"SRE_Old_Amount", "999"}});
    // SR_CmmDtAmount is the same 12345 whatever the rows hold, so it must not be read as their
    // total.
    Json head = {{"SR_ReCode", kind},       {"SR_ID", id},
                 {"SR_Code", ""},           {"SR_Date", date},
                 {"SR_DepotID", 0},         {"SR_State", "组装单"},
                 {"SR_StaffID", 0},         {"SR_Cmmdts", "..."},
                 {"SR_CmmDtAmount", 12345}, {"SR_Fre", fee},
                 {"SR_Frend", "人工费"},    {"SR_Account", ""},
                 {"SR_Node", note},         {"SR_Auditing", audit ? 1 : 0}};
    return {{"MainData", head}, {"SubData", sub}, {"IsAuditing", audit}, {"SR_TSID", 0}};
}
