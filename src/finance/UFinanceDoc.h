#pragma once
// What the finance document screens share: the receipt/payment slider, the input states, the
// opening parameters, the save-button flow, reading a stored document, audit and un-audit, the
// operation log.
#include <core/util/UColumnDef.h>
#include <workspace/TFFBase.h>

#include <QStyledItemDelegate>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QAction;
class QColor;
class QVBoxLayout;
class QGridLayout;
class QHBoxLayout;

namespace core {
class TFFTipBox;
}

namespace finance {

using workspace::Json;
using workspace::QuilloGrid;

class TFFFinanceDoc : public workspace::TFFBase {
    Q_OBJECT
public:
    explicit TFFFinanceDoc(QWidget* parent = nullptr);
    ~TFFFinanceDoc() override;

    void AReadData(const QString& sJson) override;
    QString GetHtmlBtn(core::THtmlBtn btnType) override;
    QString SetPAlg(const QString& htmlStr, const QString& aUserID) override;

    bool IsReceipt() const;
    void GetDh(const std::string& data, bool state);
    void ReadFinanceDoc();
    virtual void UnAuditFinanceDoc();
    void AuditClick();
    void ShowLog();

    // A partner was picked in the type-ahead box.
    virtual void TipCustReturn(const QString& sVal) = 0;
    virtual void TipSuppReturn(const QString& sVal) = 0;
    virtual void ShowInputState() = 0;
    virtual void RequestNewNo() = 0;
    virtual bool SaveFinanceDoc(bool andNew, bool audit) = 0;
    virtual void LoadFinanceDoc(const std::string& reply) = 0;

    QLabel* CAL_4 = nullptr;
    QLabel* lbl1 = nullptr;
    QLabel* lblSupp = nullptr;
    QCheckBox* ACHK_IsIO = nullptr;
    QLineEdit* AEDT_DH = nullptr;
    QLineEdit* AEDT_Supp = nullptr;
    QDateEdit* ADT_S = nullptr;
    QComboBox* ACB_User = nullptr;
    QPlainTextEdit* MMO_1 = nullptr;
    QWidget* APNL_BttmL2 = nullptr;
    QPushButton* AGB_Ok = nullptr;
    QPushButton* AGB_OkAndNew = nullptr;
    QPushButton* AGB_Auditing = nullptr;
    QToolButton* ATB_btn3 = nullptr;
    QToolButton* ATB_Ls = nullptr;
    QToolButton* ATB_1 = nullptr;
    QToolButton* ATB_Log = nullptr;
    QLabel* img_auditing = nullptr;

    // Edits since the document was loaded or saved: printing would show them as stored.
    bool qDirty = false;
    QString qCID = QStringLiteral("0");
    QString qReCode;
    core::TInputState InputState = core::isInsert;
    bool qIsReadOnly = false;
    core::TFFTipBox* qTipBox = nullptr;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
    // The kind code of the slider's position, the log's kind of an unsaved kind.
    virtual QString KindCode() const = 0;
    // Captions of the kind; the slider is set without running the switch.
    virtual void ShowIOKind(bool receipt) = 0;
    // The grid whose data a kind switch or a new document would throw away.
    virtual QuilloGrid* DataGrid() const = 0;
    // After an accepted kind switch.
    virtual void KindSwitched() = 0;

    // Reads the stored document of the screen's family.
    virtual bool ReadStored(const std::string& id, std::string& reply);
    // True when the document may be printed as it is: saved, and edits saved first on request.
    bool ReadyToPrint();

    void SetIOKindSilently(bool receipt);
    void IOKindToggled(bool on);
    // Label, colours and the controls every finance screen locks; stamp kept inside stampGrid.
    void ShowCommonState(QWidget* stampGrid);
    // Runs one save with the pressed button busy; false when a save already runs.
    bool RunSave(bool andNew, bool audit, const std::function<bool(QPushButton*)>& body);
    // The reply's object, or the "not found" path (new document shown) and false.
    bool ReplyObject(const std::string& reply, Json& a);
    // Audited or editable after loading.
    void ShowLoadedAudit(bool audited);
    // Asks before discarding typed data; true to go on.
    bool MayDiscard(const QString& question);
    // Wires the buttons every finance screen has.
    void ConnectCommonButtons();
    // The tool bar every finance screen has: 新建单据, 历史单据, the print button (with its
    // "打印预览" item MenuItem3 when asked, returned; null otherwise) and 操作日志.
    QAction* AddToolBar(QVBoxLayout* root, const QString& printCaption, bool previewMenu);
    // 保存, 保存及新增 and the audit panel, at the right under the document.
    void AddSaveButtons(QVBoxLayout* root);

    // The document panel (APNL_BMain) under the tool bar, and its title row: CAL_4 and lbl1
    // centred, after `lead`.
    QWidget* NewDocPanel(QVBoxLayout* root);
    void AddTitleRow(QVBoxLayout* main, QWidget* panel, const QString& title,
                     const QList<QWidget*>& lead = {});
    // The head's date ADT_S, number AEDT_DH (read-only) and partner box AEDT_Supp.
    void NewDocDate(QWidget* panel);
    void NewNumberEdit(QWidget* panel);
    void NewPartnerEdit(QWidget* panel);
    // A money box ("0", right-aligned) after its label in `row`; the label is returned.
    static QLabel* AddMoneyField(QHBoxLayout* row, QWidget* panel, QLineEdit*& edit,
                                 const char* name, const QString& caption, bool readOnly);
    // A labelled field in the head's grid; the label is returned.
    static QLabel* AddGridField(QGridLayout* head, QWidget* panel, const QString& text,
                                QWidget* field, int row, int col);
    // Asks about the incomplete lines (their numbers) and refuses a document without a line;
    // true to save.
    bool CheckLinesToSave(const QStringList& incomplete, bool noLine);
    // After asking when data was typed: a new document of the kind shown; false when the user
    // keeps the typed one.
    bool StartNewDocument();
    // The printed heading's start: the template of `title`, blank lines, the number; and the
    // date and staff member above the lines.
    void StartDocPrint(const QString& title);
    void PrintDateAndStaff();
    // The head every finance document sends, from the screen's number, date, staff and note;
    // the screen sets what its kind adds (partner, summary, amounts, account, lists) after.
    Json DocHead(const Json& reCode, bool audit) const;
    // Sends the document; afterwards `startNew` starts a new one, or the stored one is shown.
    bool SendFinanceDoc(const Json& head, const Json& rows, bool audit, bool andNew,
                        const std::function<void()>& startNew);
    // The line grid of a document (with its floating footer when `footer`), and the "已审核"
    // stamp over it.
    QuilloGrid* NewLineGrid(QWidget* parent, const char* name, int tag, bool footer);
    void AddAuditStamp(QuilloGrid* grid);
    // The note box MMO_1.
    void NewNote(QWidget* parent);
    // The hints of a line grid's add and delete links.
    static void SetLineHints(QuilloGrid* grid);
    // The add and delete links of a line.
    static QString LineLinks();
    // The colour of a stored line's text.
    static QColor SavedLineColor();
    // A stored line (FE_ID set) is marked "DEL" in red after asking; false when it is no stored
    // line or the user keeps it.
    bool MarkStoredLineDeleted(QuilloGrid* grid, int row);
    // A line marked "DEL" is kept again after asking; false when the user says no.
    bool RestoreStoredLine(QuilloGrid* grid, int row);
    // The last column takes the width the shown ones leave.
    static void FitLastColumn(QuilloGrid* grid);
    // A line grid with its footer: lines 1 to LastLine, numbered in column 0.
    static int LastLineOf(const QuilloGrid* grid);
    static void RenumberLines(QuilloGrid* grid);
    // A line at the end (the empty last one when it has no links yet).
    static void AppendLine(QuilloGrid* grid);
    // Empties the only line, or removes one of several.
    static void DropLine(QuilloGrid* grid, int row);
    // From `col` to the next field of `order`; after the last, to `wrap` on the next line.
    static void MoveToNextField(QuilloGrid* grid, int col, int row,
                                const std::vector<const char*>& order, const char* wrap);
    // The grid emptied to its columns in dataCol_H, "合计" in the footer.
    void ResetLineGrid(QuilloGrid* grid);

    void PartnerKeyUp(int key);
    // The completion of a number request: only the latest request's answer is shown, so a
    // number asked before a kind switch never lands on the other kind.
    std::function<void(const std::string&, bool)> NumberAnswer();

    bool busy_ = false;
    bool switching_ = false;
    int numberRequest_ = 0;
};

// Editors of the finance grids: pick lists, decimals and upper case; the painting stays the
// grid's.
class FinanceCellDelegate : public QStyledItemDelegate {
public:
    FinanceCellDelegate(QAbstractItemDelegate* base, QObject* parent)
        : QStyledItemDelegate(parent), base_(base) {}
    std::function<QString(int col)> listOf; // pick-list pieces of a column, null for none
    std::function<int(int col)> kindOf;     // 1 decimal, 2 upper case, 0 text
    std::function<void(int col, int viewRow)> edited;

    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override;
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o,
                          const QModelIndex& i) const override;
    void setEditorData(QWidget* editor, const QModelIndex& i) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* m, const QModelIndex& i) const override;

private:
    QAbstractItemDelegate* base_;
};

// A field of a reply as text ("" when missing).
QString ReplyText(const Json& obj, const char* key);

} // namespace finance
