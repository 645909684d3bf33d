#pragma once
// Building request arguments and reading answers as JSON, the required-input checks with their
// fixed messages, and one-line entries to the shared dialogs. The message boxes themselves
// (ShowInfoMess, ShowAskMess) live in MessageSink.h.
#include "MessageSink.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;

namespace core {

using Json = nlohmann::ordered_json;

// Program folder and lists.
QString GetExePath(); // the program folder (ProgramFolder) with a trailing separator
template <typename T> void FreeStrList(T*& list) {
    delete list;
    list = nullptr;
}

// One key/value pair of a request argument.
struct TJOSNRec {
    QString Key;
    QString Value;
};

std::optional<Json> NewJsonObject(const QString& body);
TJOSNRec MakeJsonRec(const QString& key, const QString& value);
Json JsonRecsToObj(const std::vector<TJOSNRec>& recs);
QString JsonRecsToText(const std::vector<TJOSNRec>& recs);
Json NewJsonPair(const QString& key, const QString& value);
bool ParseJsonText(const QString& text, Json& out);
bool ParseJsonArray(const QString& text, Json& out);
bool JsonAsArray(const Json* value, Json& out);
// The value of a member as the screens read it: a string as itself, null or missing as "",
// anything else as its compact JSON text.
QString JsonText(const Json& value);
QString JsonMemberText(const Json& obj, const QString& key);
const Json* JsonArrayFind(const QString& key, const QString& value, const Json& array);
QString JsonArrayLookup(const QString& key, const QString& value, const QString& field,
                        const Json& array);
Json JsonArrayFilter(const QString& key, const QString& value, const Json& array);

// Input checks: True when the input is wrong, after the message has been shown and the control
// focused (when it is enabled and visible).
QString RequiredFieldMessage(const QString& label); // 请输入"label"内容！本项为必填
// The caption of the label attached to a control (its buddy), or its "labelText" property.
QString ControlLabel(const QWidget* control);
bool CheckEditInput(QWidget* form, QLineEdit* edit, const QString& emptyValue = QString());
bool CheckComboInput(QWidget* form, QComboBox* combo);
bool CheckUnitInput(QWidget* form, QLineEdit* quantity, QComboBox* unit);
// A date picker's tick box: the "checked" property, True when it was never set.
bool DateEditChecked(const QDateEdit* picker);
void SetDateEditChecked(QDateEdit* picker, bool checked);
// Shows the picker's tick box inside it, at its left (object name: picker name + "Chk"), so
// that the user sees and sets whether the date counts; a date the user picks ticks it.
QCheckBox* ShowDateEditCheckBox(QDateEdit* picker, bool checked);
bool CheckDateRange(QWidget* form, QDateEdit* start, QDateEdit* end);
bool CheckSameText(QWidget* form, const QString& a, const QString& message, const QString& b);
bool CheckDiffText(QWidget* form, const QString& a, const QString& message, const QString& b);

// Entries to the shared dialogs.
void ShowHelpFromList(QWidget* owner, const QStringList& lines);
void ShowHelpBlank(QWidget* owner, const QString& text);
// The operation log of one record; the log viewer registers itself here.
using OperationLogViewer =
    std::function<void(QWidget* form, const QString& reCode, const QString& recordId,
                       const QString& subKeys, const QString& mainKey)>;
void SetOperationLogViewer(OperationLogViewer viewer);
void ShowLogFor(QWidget* form, const QString& reCode, const QString& recordId,
                const QString& subKeys, const QString& mainKey);
bool InputTextDlg(QWidget* owner, const QString& label, const QString& prompt, QString& text);

} // namespace core
