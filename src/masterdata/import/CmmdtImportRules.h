#pragma once
// Turns a commodity import workbook into accepted rows, messages and the side lists.
// Pure logic over a read workbook, so it runs the same in the wizard, the tests and the bench.
#include "ImportRows.h"
#include "wire/Json.h"
#include "workbook/Workbook.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace masterdata {

using wire::Json;

// One line of the check report.
struct ImportMessage {
    QString TblNm;
    QString ErrTxt;
    int Row = -1;
    int type = 0; // 0 information, 1 warning, 2 sheet total, 3 error
};

struct ImportUnitSet {
    QString Units;    // the unit text; the unit page replaces the placeholder factors
    QString OldUnits; // the text as read, never changed
    QString aUnitBase;
    QString aUnitB;
    bool isUnt = false;
};

struct ImportCategory {
    QString cmmdtTypeNm;
    QString parentTypeNm;
    int typeLvl = 0;
};

// The result of a units cell.
struct UnitsCell {
    QString c_isUnt, c_UnitsBase, c_Units, c_UnitsB, c_enUnt, c_outUnt;
    bool asciiCommaDropped = false; // sheets 1-3 glue "a,b" into "ab": worth a warning
};

// The units rule. keepAsciiComma is true on sheet 4; oldUnits are existing multi-unit sets.
UnitsCell ReadUnitsCell(const QString& rawCell, bool keepAsciiComma, const QStringList& oldUnits);

struct PropertyCells {
    QString c_prNm, c_prpList;
    QStringList properties; // name:values
};
// The property rule over three (name, values) pairs.
PropertyCells ReadPropertyCells(const QString (&names)[3], const QString (&values)[3]);

// Pieces of the check report both import readers write.
void AddImportMessage(std::vector<ImportMessage>& messages, int& errors, const QString& table,
                      const QString& text, int row, int type);
// Rows after `row` up to `last` with text in any of the columns A..W.
int FilledRowsAfter(const platform::workbook::Workbook& book, int sheet, int row, int last);
// The warning for a blank row that ends reading while `skipped` filled rows follow.
QString RowsAfterBlankText(int skipped);
QString AcceptedRowsText(qsizetype rows); // "共N行有效数据"
QString ItemCountText(qsizetype items);   // "共N个"

class CmmdtImportReader {
public:
    static constexpr const char* kMark = "A1000215";
    static QString TableName(int sheet); // 0..3

    // Reference lists (Part of the wizard's show step).
    QStringList oldUnits;    // existing multi-unit UnitsTexts
    QSet<QString> oldDepots; // existing warehouse names, locked ones included
    std::function<bool(const QString&)> nameExists; // the local commodity table

    // The template check: exactly four sheets and the mark in A1 of the first.
    static bool IsTemplate(const platform::workbook::Workbook& book);

    // Reads the four sheets; progress(sheet, row, lastRow) may be null.
    void Read(const platform::workbook::Workbook& book,
              const std::function<void(int, int, int)>& progress = {});
    void Clear();

    // The accepted rows of the four sheets ("data_1".."data_4"), kept compactly.
    std::array<ImportRows, 4> qDataJson;
    std::vector<ImportMessage> qMess;
    std::vector<ImportCategory> qType;
    QStringList qBrands, qTags, qCmmPR, qDepot, qCmmNM;
    std::vector<ImportUnitSet> qUnits;
    int iErrNum = 0;

    int AcceptedRows() const;
    void AddSummaries(); // the six summary messages of type 0

    // The upload's JSON text, written straight from the accepted rows: each row with "c_ID"
    // "0", a pinyin code when it has none, its unit set as placed on the unit page and its
    // variants under "p_prpValues"; then the categories, the new brands, tags, properties and
    // warehouses, and the unit sets.
    std::string PayloadText() const;
    // The same cut into parts of at most about `budget` bytes of rows each, for a staged upload
    // under `importId`: every part carries {ImportID, Part, Parts} and some rows, the last one
    // also the side lists (one part when everything fits).
    std::vector<std::string> PayloadParts(size_t budget, const std::string& importId) const;

private:
    std::string ListsText() const; // the side lists as one JSON object
    template <class Out> void WriteRows(Out& out, size_t from, size_t to) const;
    void ReadSheet(const platform::workbook::Workbook& book, int sheet,
                   const std::function<void(int, int, int)>& progress);
    void AddMessage(const QString& table, const QString& text, int row, int type);
    template <class Out> void WritePayload(Out& out, const std::string& tail) const;
    QSet<QString> names_;
};

} // namespace masterdata
