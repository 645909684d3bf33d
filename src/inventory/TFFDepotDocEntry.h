#pragma once
// What the warehouse documents without a partner (stock transfers, cost adjustments) share
// around the line grid: the head boxes, the note and audit button, reading a stored document
// into the screen, and one round of saving or auditing it.
#include <workspace/entry/TFFBaseGridInput.h>

#include <functional>

class QDateEdit;
class QPlainTextEdit;

namespace inventory {

using Json = nlohmann::ordered_json;

namespace depot_doc {

// A reply's value as text; "" when it is missing or null.
QString Text(const Json& o, const char* key);
// A cell's text as a number, a rounded whole number, a 0/1 flag.
double Num(const QString& s);
qint64 IntOf(const QString& s);
bool Flag(const QString& s);

} // namespace depot_doc

class TFFDepotDocEntry : public workspace::TFFBaseGridInput {
    Q_OBJECT
public:
    explicit TFFDepotDocEntry(QWidget* parent = nullptr);

    void AReadData(const QString& sJson) override;
    void CleaAll() override;
    void TipEReturn(const QString&) override {}
    void SumRowJe() override {}

    // Shows a stored document; false when the reply holds none.
    virtual bool ShowReply(const Json& doc) = 0;
    // Audits the document (saving it audited) or takes its audit back, after asking.
    void Audit();

    QDateEdit* ADT_Yd = nullptr;
    QComboBox* ACB_Depot = nullptr;
    QPlainTextEdit* MMO_1 = nullptr;
    QComboBox* ACB_User = nullptr;
    QPushButton* AGB_Auditing = nullptr;

protected:
    // The screen's save: `andNew` starts a new document after it, `audit` saves it audited.
    virtual bool SaveDocument(bool andNew, bool audit) = 0;
    // The service calls that read a stored document and take an audit back.
    virtual bool ReadStored(const std::string& id, std::string& text) = 0;
    virtual bool UnAuditStored(const std::string& id, std::string& result) = 0;
    virtual void FillLine(int row, const Json& r) = 0;

    // The frame's start for the screen: its title, its line columns, today's date.
    void StartEntry(const QString& sJson, const QString& title, const Json& columns);
    // Head boxes, in the order they are added.
    void AddHeadField(const QString& caption, QWidget* field);
    QDateEdit* NewDateEdit();
    QComboBox* NewCombo(const char* name);
    // The note below the grid, the audit and new-document buttons, the save buttons and keys.
    void AddNoteAndButtons();
    void AddKey(int key, const std::function<void()>& fn);

    // The parts of a stored document's reply: its head (false when it holds no document), its
    // lines (those `skip` names left out; `filled` runs once they stand).
    bool ShowStoredHead(const Json& doc);
    void ShowStoredLines(const Json& doc, const std::function<bool(const Json&)>& skip,
                         const std::function<void()>& filled = {});
    // The cells every stored line fills alike; `depotId` is the line's warehouse.
    void FillStoredLine(int row, const Json& r, const QString& depotId);

    // A commodity picked in the type-ahead box: the current line it filled, or -1 when none.
    int FillPickedLine(const QString& sVal);
    // After the picked line is filled: a scanned code joins a line of the same item, else the
    // turn moves on from the name.
    void AfterPickedLine(int row);
    // Keeps a warehouse id column in step with the names shown in `nameCol`.
    void SyncDepotId(const QString& nameCol, const QString& idCol);
    // Asks whether to go on when `rows` (line numbers) is not empty; `question` follows them.
    bool AskAboutRows(const QStringList& rows, const QString& question);
    // "names...N项", and the refusal when no line is left.
    static QString LineSummary(const QStringList& names, int live);
    bool CheckSomeLine(int live);

    // One save round: the pressed button stays busy, `send` builds the document and gives the
    // service's reply; afterwards a new document starts or the stored one is shown.
    bool SaveRound(bool andNew, bool audit, const std::function<bool(std::string&)>& send,
                   const QString& newTip = {}, const QString& editTip = {});
    // The head's first keys and its last ones, as every such document sends them.
    Json HeadStart(const char* reCode) const;
    void HeadEnd(Json& h, bool audit) const;
    static std::string Payload(Json head, Json rows, bool audit);
    // The keys of a line that names no partner, and its stored values.
    static void PutNoPartner(Json& o);
    void PutOldValues(Json& o, int row) const;

private:
    int headAt_ = 0;
};

} // namespace inventory
