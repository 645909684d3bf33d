#include "UJsonFun.h"

#include "ProgramFolder.h"
#include "SessionHost.h"
#include "UPublicFun.h"
#include "core/dialogs/TFHelpDlg.h"
#include "core/dialogs/TFInputDlg.h"
#include "wire/Json.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>

namespace core {

namespace {

std::string Utf8(const QString& s) {
    return s.toStdString();
}

// The lenient reader (bare keys and words allowed); never throws: a malformed text gives a
// discarded value.
Json ParseQuiet(const QString& text) {
    wire::ParseResult r = wire::ParseLenient(Utf8(text));
    if (!r.ok)
        return Json(Json::value_t::discarded);
    return std::move(r.value);
}

} // namespace

QString GetExePath() {
    // The program folder every local file lives in (settings, day logs, Report, downloads).
    QString dir = ProgramFolder();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

std::optional<Json> NewJsonObject(const QString& body) {
    if (body.isEmpty())
        return Json::object();
    Json v = ParseQuiet(QLatin1Char('{') + body + QLatin1Char('}'));
    if (v.is_discarded() || !v.is_object())
        return std::nullopt;
    return v;
}

TJOSNRec MakeJsonRec(const QString& key, const QString& value) {
    return TJOSNRec{key, value};
}

Json JsonRecsToObj(const std::vector<TJOSNRec>& recs) {
    Json o = Json::object();
    for (const TJOSNRec& r : recs) {
        if (r.Key.isEmpty() || r.Value.isEmpty())
            continue;
        o[Utf8(r.Key)] = Utf8(r.Value);
    }
    return o;
}

QString JsonRecsToText(const std::vector<TJOSNRec>& recs) {
    return QString::fromStdString(wire::DumpCompact(JsonRecsToObj(recs)));
}

Json NewJsonPair(const QString& key, const QString& value) {
    Json o = Json::object();
    o[Utf8(key)] = Utf8(value);
    return o;
}

bool ParseJsonText(const QString& text, Json& out) {
    if (text.trimmed().isEmpty())
        return false;
    Json v = ParseQuiet(text);
    if (v.is_discarded())
        return false;
    out = std::move(v);
    return true;
}

bool ParseJsonArray(const QString& text, Json& out) {
    Json v;
    if (!ParseJsonText(text, v) || !v.is_array())
        return false;
    out = std::move(v);
    return true;
}

bool JsonAsArray(const Json* value, Json& out) {
    if (!value || !value->is_array())
        return false;
    out = *value;
    return true;
}

QString JsonText(const Json& value) {
    if (value.is_discarded())
        return QString();
    return QString::fromStdString(wire::ValueText(value));
}

QString JsonMemberText(const Json& obj, const QString& key) {
    if (!obj.is_object())
        return QString();
    const auto it = obj.find(Utf8(key));
    return it == obj.end() ? QString() : JsonText(*it);
}

namespace {
// An element that has the key and whose member, read as text, equals the value exactly.
bool MemberEquals(const Json& e, const std::string& key, const QString& value) {
    if (!e.is_object())
        return false;
    const auto it = e.find(key);
    return it != e.end() && JsonText(*it) == value;
}
} // namespace

const Json* JsonArrayFind(const QString& key, const QString& value, const Json& array) {
    if (!array.is_array())
        return nullptr;
    const std::string k = Utf8(key);
    for (const Json& e : array)
        if (MemberEquals(e, k, value))
            return &e;
    return nullptr;
}

QString JsonArrayLookup(const QString& key, const QString& value, const QString& field,
                        const Json& array) {
    const Json* e = JsonArrayFind(key, value, array);
    return e ? JsonMemberText(*e, field) : QString();
}

Json JsonArrayFilter(const QString& key, const QString& value, const Json& array) {
    Json out = Json::array();
    if (!array.is_array())
        return out;
    const std::string k = Utf8(key);
    for (const Json& e : array)
        if (MemberEquals(e, k, value))
            out.push_back(e);
    return out;
}

QString RequiredFieldMessage(const QString& label) {
    return QStringLiteral("请输入\"") + label + QStringLiteral("\"内容！本项为必填");
}

QString ControlLabel(const QWidget* control) {
    if (!control)
        return QString();
    const QWidget* top = control->window();
    for (const QLabel* l : top->findChildren<QLabel*>())
        if (l->buddy() == control)
            return DropColons(l->text());
    return DropColons(control->property("labelText").toString());
}

namespace {

void FocusIfUsable(QWidget* w) {
    if (w && w->isEnabled() && w->isVisible())
        w->setFocus(Qt::OtherFocusReason);
}

QString RequiredLabel(const QWidget* w) {
    QString l = ControlLabel(w);
    l.remove(QLatin1Char('*'));
    return l;
}

bool Complain(QWidget* form, QWidget* control, const QString& message) {
    ShowInfoMess(form, message);
    QCoreApplication::processEvents();
    FocusIfUsable(control);
    return true;
}

} // namespace

bool CheckEditInput(QWidget* form, QLineEdit* edit, const QString& emptyValue) {
    if (!edit || edit->text().trimmed() != emptyValue)
        return false;
    return Complain(form, edit, RequiredFieldMessage(RequiredLabel(edit)));
}

bool CheckComboInput(QWidget* form, QComboBox* combo) {
    if (!combo)
        return false;
    const QString t = combo->currentText();
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i) == t)
            return false;
    return Complain(form, combo, RequiredFieldMessage(RequiredLabel(combo)));
}

bool CheckUnitInput(QWidget* form, QLineEdit* quantity, QComboBox* unit) {
    if (!quantity || !unit)
        return false;
    if (TextToDouble(quantity->text()) > 0 && unit->currentIndex() < 0)
        return Complain(form, unit, RequiredFieldMessage(RequiredLabel(unit)));
    return false;
}

bool DateEditChecked(const QDateEdit* picker) {
    if (!picker)
        return false;
    const QVariant v = picker->property("checked");
    return !v.isValid() || v.toBool();
}

namespace {
QCheckBox* DateCheckBox(const QDateEdit* picker) {
    return picker ? picker->findChild<QCheckBox*>(picker->objectName() + QStringLiteral("Chk"),
                                                  Qt::FindDirectChildrenOnly)
                  : nullptr;
}

void ShowDateChecked(QDateEdit* picker, bool checked) {
    // An unticked date is drawn grey: it does not count.
    if (auto* line = picker->findChild<QLineEdit*>()) {
        QPalette p = line->palette();
        p.setColor(QPalette::Text, checked ? QApplication::palette().color(QPalette::Text)
                                           : QColor(0x80, 0x80, 0x80));
        line->setPalette(p);
    }
}

// Keeps the tick box at the left edge of the picker, vertically centred.
class DateCheckPlacer : public QObject {
public:
    DateCheckPlacer(QDateEdit* picker, QCheckBox* box) : QObject(box), picker_(picker), box_(box) {
        picker->installEventFilter(this);
        Place();
    }
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (obj == picker_ && (ev->type() == QEvent::Resize || ev->type() == QEvent::Show))
            Place();
        return QObject::eventFilter(obj, ev);
    }

private:
    void Place() {
        const QSize s = box_->sizeHint();
        box_->setGeometry(4, (picker_->height() - s.height()) / 2, s.width(), s.height());
    }
    QDateEdit* picker_;
    QCheckBox* box_;
};
} // namespace

void SetDateEditChecked(QDateEdit* picker, bool checked) {
    if (!picker)
        return;
    picker->setProperty("checked", checked);
    if (QCheckBox* box = DateCheckBox(picker)) {
        const QSignalBlocker block(box);
        box->setChecked(checked);
        ShowDateChecked(picker, checked);
    }
}

QCheckBox* ShowDateEditCheckBox(QDateEdit* picker, bool checked) {
    if (!picker)
        return nullptr;
    QCheckBox* box = DateCheckBox(picker);
    if (!box) {
        box = new QCheckBox(picker);
        box->setObjectName(picker->objectName() + QStringLiteral("Chk"));
        box->setFocusPolicy(Qt::NoFocus);
        box->setCursor(Qt::ArrowCursor);
        new DateCheckPlacer(picker, box);
        if (auto* line = picker->findChild<QLineEdit*>())
            line->setTextMargins(box->sizeHint().width() + 2, 0, 0, 0);
        QObject::connect(box, &QCheckBox::toggled, picker, [picker](bool on) {
            picker->setProperty("checked", on);
            ShowDateChecked(picker, on);
        });
        QObject::connect(picker, &QDateEdit::dateChanged, box, [picker, box] {
            // A date the user types or picks counts; dates set by code leave the box alone.
            const QCalendarWidget* cal = picker->calendarWidget();
            if (picker->hasFocus() || (cal && cal->isVisible()))
                box->setChecked(true);
        });
        box->show();
    }
    SetDateEditChecked(picker, checked);
    return box;
}

bool CheckDateRange(QWidget* form, QDateEdit* start, QDateEdit* end) {
    if (!start || !end || !DateEditChecked(end))
        return false;
    if (start->date() <= end->date())
        return false;
    return Complain(form, end,
                    ControlLabel(start) + QStringLiteral("不能大于") + ControlLabel(end) +
                        QStringLiteral("的时间！"));
}

bool CheckSameText(QWidget* form, const QString& a, const QString& message, const QString& b) {
    if (a.trimmed() != b.trimmed())
        return false;
    ShowInfoMess(form, message);
    return true;
}

bool CheckDiffText(QWidget* form, const QString& a, const QString& message, const QString& b) {
    if (a.trimmed() == b.trimmed())
        return false;
    ShowInfoMess(form, message);
    return true;
}

void ShowHelpFromList(QWidget* owner, const QStringList& lines) {
    if (lines.size() < 2)
        return;
    ShowHelpDlg(owner, lines[0], lines[1], lines.size() > 2 ? TextToInt(lines[2]) : 0,
                lines.size() > 3 ? TextToInt(lines[3]) : 0);
}

void ShowHelpBlank(QWidget* owner, const QString&) {
    ShowHelpDlgEmpty(owner);
}

namespace {
OperationLogViewer g_logViewer;
} // namespace

void SetOperationLogViewer(OperationLogViewer viewer) {
    g_logViewer = std::move(viewer);
}

void ShowLogFor(QWidget* form, const QString& reCode, const QString& recordId,
                const QString& subKeys, const QString& mainKey) {
    if (g_logViewer)
        g_logViewer(form, reCode, recordId, subKeys, mainKey);
}

bool InputTextDlg(QWidget* owner, const QString& label, const QString& prompt, QString& text) {
    if (!owner)
        owner = SessionHost().MainWindow();
    return InputDlg(owner, label, prompt, text);
}

} // namespace core
