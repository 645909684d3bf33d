#pragma once
// The operations the local cache answers itself, and the codes of the synchronised tables.
#include <QString>
#include <QStringList>

namespace core {

class TParameter {
public:
    TParameter();

    // Each entry lower-cased with blanks removed, in the order that selects the local answer.
    const QStringList& ClientFunList() const { return qClientFunList; }
    void SetClientFunList();
    bool IsClientFunList(const QString& aFun) const;
    // Position of aFun in the list (same matching), -1 when it is none.
    int ClientFunIndex(const QString& aFun) const;

    // Table name of a table code given as text; "" for a code that names no table.
    static QString TableIdToName(const QString& TabelID);

private:
    QStringList qClientFunList;
};

// The one instance, made on first use.
TParameter& Parameter();

// The table lists of synchronisation and purging, as lists of codes.
QStringList AllSyncCodes(); // "all"
QStringList PurgeCodes();   // the purge list, 1048 included
// A caller's code list as synchronised: empty or "all" gives AllSyncCodes(), any other list
// gets 1048 appended.
QStringList SyncCodeList(const QString& codeList);
// Codes whose stamp and deletions are not restricted to the current account.
bool IsSharedTableCode(const QString& code);

} // namespace core
