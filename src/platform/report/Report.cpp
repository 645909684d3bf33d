// Template file format (UTF-8 JSON text, extension .grf). Lengths are centimetres, font sizes
// points, alignments the cell codes 33 (left), 34 (centre), 36 (right) or "left"/"center"/"right".
//
//   {
//     "QuilloReport": 1,                          required: marks and versions the format
//     "title": "进货订单",                         the report title (save and export names)
//     "page": {"size": "A4", "orientation": "portrait" | "landscape",
//              "margins": [left, top, right, bottom]},
//     "font": {"family": "", "size": 9},           the detail font; family "" = the default
//     "parameters": [{"name": "标题", "value": ""}, ...],
//     "sections": {                                each: {"height": cm, "items": [item, ...]}
//       "ReportHeader1": ..., "PageHeader1": ..., "PageFooter1": ..., "ReportFooter1": ...
//     },
//     "detail": {"titleHeight": 0.7, "rowHeight": 0.6, "fillBlankRows": false,
//                "fitToPageWidth": false, "autoColumns": false},
//     "fields": [{"name": "商品名称", "dbField": "c_name"}, ...],
//     "columns": [{"name", "title", "field", "width", "titleAlign", "align",
//                  "wordWrap", "canGrow", "visible"}, ...]
//   }
//
// autoColumns asks the printer to add one column per printable column of the grid's layout (the
// template then gives only the page, the parameters and the sections). An item is {"text", "x",
// "y", "w", "h", "align", "size", "bold"}; its text may hold {name} for the parameter of that name
// and {页号} / {总页数} for the page number and count. The report header prints on the first page,
// the page header and footer on every page, the column titles on top of the detail on every page,
// and the report footer after the last record.
#include "Report.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace platform::report {

using Json = nlohmann::ordered_json;

namespace {

// A JSON number is turned into text with six significant digits, so 9 gives "9" but 1234567 gives
// "1.23457e+06". An empty string is returned as it is; the default stands in only for a missing
// key or another type.
QString Str(const Json& o, const char* key, const QString& def = {}) {
    if (!o.is_object() || !o.contains(key))
        return def;
    const Json& v = o[key];
    if (v.is_string())
        return QString::fromStdString(v.get<std::string>());
    if (v.is_number())
        return QString::number(v.get<double>());
    return def;
}

// A number in quotes is accepted, so "0.6" reads as 0.6, while "0.6cm" gives the default.
double Num(const Json& o, const char* key, double def) {
    if (!o.is_object() || !o.contains(key))
        return def;
    const Json& v = o[key];
    if (v.is_number())
        return v.get<double>();
    if (v.is_string()) {
        bool ok = false;
        const double d = QString::fromStdString(v.get<std::string>()).toDouble(&ok);
        return ok ? d : def;
    }
    return def;
}

// A number counts as true unless it is 0. A string, even "true", gives the default.
bool Flag(const Json& o, const char* key, bool def) {
    if (!o.is_object() || !o.contains(key))
        return def;
    const Json& v = o[key];
    if (v.is_boolean())
        return v.get<bool>();
    if (v.is_number())
        return v.get<double>() != 0;
    return def;
}

// Takes a cell code or a lower-case word. An integer that is none of the three codes, such as 35,
// gives the default, and so does 33.0, which is no JSON integer and matches none of the words.
int Align(const Json& o, const char* key, int def) {
    if (!o.is_object() || !o.contains(key))
        return def;
    const Json& v = o[key];
    if (v.is_number_integer()) {
        const int a = v.get<int>();
        return (a == AlignLeft || a == AlignCenter || a == AlignRight) ? a : def;
    }
    const QString s = Str(o, key);
    if (s == QLatin1String("left"))
        return AlignLeft;
    if (s == QLatin1String("center"))
        return AlignCenter;
    if (s == QLatin1String("right"))
        return AlignRight;
    return def;
}

std::string U8(const QString& s) {
    return s.toStdString();
}

struct SizeName {
    const char* name;
    QPageSize::PageSizeId id;
};
// Used both ways, by name when loading and by id when saving; a page size missing here is saved as
// A4.
const SizeName kSizes[] = {{"A3", QPageSize::A3},         {"A4", QPageSize::A4},
                           {"A5", QPageSize::A5},         {"B5", QPageSize::B5},
                           {"Letter", QPageSize::Letter}, {"Legal", QPageSize::Legal}};

// A missing height keeps the one the section already has, but the old items are dropped even when
// the template gives none.
void ReadSection(const Json& o, ReportSection& s) {
    s.height = std::max(0.0, Num(o, "height", s.height));
    s.items.clear();
    if (!o.is_object() || !o.contains("items") || !o["items"].is_array())
        return;
    for (const Json& e : o["items"]) {
        ReportItem it;
        it.text = Str(e, "text");
        it.x = Num(e, "x", 0);
        it.y = Num(e, "y", 0);
        it.w = Num(e, "w", 0);
        it.h = Num(e, "h", 0.6);
        it.align = Align(e, "align", AlignLeft);
        it.fontSize = Num(e, "size", 9);
        it.bold = Flag(e, "bold", false);
        s.items.push_back(it);
    }
}

// The keys must match those ReadSection looks up. Starting from an empty array makes a section
// without items write [] and not null.
Json WriteSection(const ReportSection& s) {
    Json items = Json::array();
    for (const ReportItem& it : s.items)
        items.push_back({{"text", U8(it.text)},
                         {"x", it.x},
                         {"y", it.y},
                         {"w", it.w},
                         {"h", it.h},
                         {"align", it.align},
                         {"size", it.fontSize},
                         {"bold", it.bold}});
    return {{"height", s.height}, {"items", items}};
}

} // namespace

Report::Report() = default;

// Assigns a newly constructed report, so records and parameters go along with the layout.
void Report::Clear() {
    *this = Report();
}

bool Report::Load(const QString& path, QString* error) {
    QFile f(path);
    // The error pointer is optional, here and in LoadFromText. A failure in either leaves the
    // report as it was, since nothing is cleared until the text has been accepted.
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = f.errorString();
        return false;
    }
    // Templates are small; anything large is not one of ours.
    if (f.size() > 4 * 1024 * 1024) {
        if (error)
            *error = QStringLiteral("template too large");
        return false;
    }
    return LoadFromText(f.readAll(), error);
}

// Parsing is asked not to throw and marks a bad text as discarded instead. Only the presence of
// the format key is tested, not its number. Past that test the load succeeds: missing or mistyped
// entries fall back to defaults.
bool Report::LoadFromText(const QByteArray& text, QString* error) {
    Json doc = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("QuilloReport")) {
        if (error)
            *error = QStringLiteral("not a report template");
        return false;
    }
    Clear();
    title_ = Str(doc, "title");
    const Json page = doc.value("page", Json::object());
    const QString size = Str(page, "size", QStringLiteral("A4"));
    // Case does not matter, so "a4" matches. An unknown name leaves the page size that Clear set.
    for (const SizeName& s : kSizes)
        if (size.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0)
            pageSize = s.id;
    orientation = Str(page, "orientation") == QLatin1String("landscape") ? QPageLayout::Landscape
                                                                         : QPageLayout::Portrait;
    // Anything but a list of four keeps the default margins. Within the list a negative or
    // non-numeric entry becomes 0: [1, -2, "3", 1.5] gives 1, 0, 0 and 1.5 for left, top, right
    // and bottom.
    if (page.contains("margins") && page["margins"].is_array() && page["margins"].size() == 4) {
        const Json& m = page["margins"];
        auto at = [&](int i) { return m[i].is_number() ? std::max(0.0, m[i].get<double>()) : 0.0; };
        margins = QMarginsF(at(0), at(1), at(2), at(3));
    }
    const Json font = doc.value("font", Json::object());
    fontFamily = Str(font, "family");
    // Held between 4 and 72 points, so a size of 100 becomes 72.
    fontSize = std::clamp(Num(font, "size", 9), 4.0, 72.0);

    // Entries without a name are skipped. When a name occurs twice the later value wins, because
    // AddParameter overwrites.
    if (doc.contains("parameters") && doc["parameters"].is_array())
        for (const Json& p : doc["parameters"])
            if (!Str(p, "name").isEmpty())
                AddParameter(Str(p, "name"), Str(p, "value"));

    // Each section is looked up under the name it carries itself, and one the template leaves out
    // keeps its initial height and items.
    const Json sections = doc.value("sections", Json::object());
    for (ReportSection* s : {&reportHeader, &pageHeader, &pageFooter, &reportFooter})
        if (sections.contains(U8(s->name)))
            ReadSection(sections[U8(s->name)], *s);

    const Json detail = doc.value("detail", Json::object());
    titleRowHeight = std::max(0.0, Num(detail, "titleHeight", 0.7));
    // A row keeps at least 0.2 cm, whereas the title row may be 0.
    rowHeight = std::max(0.2, Num(detail, "rowHeight", 0.6));
    fillBlankRows = Flag(detail, "fillBlankRows", false);
    fitToPageWidth = Flag(detail, "fitToPageWidth", false);
    autoColumns = Flag(detail, "autoColumns", false);

    // Unlike parameters, a repeated field name keeps the first entry.
    if (doc.contains("fields") && doc["fields"].is_array())
        for (const Json& f : doc["fields"])
            if (!Str(f, "name").isEmpty())
                AddField(Str(f, "name"), Str(f, "dbField"));
    if (doc.contains("columns") && doc["columns"].is_array())
        for (const Json& c : doc["columns"]) {
            const QString name = Str(c, "name");
            // The first column of a name wins too; AddColumn does not check this itself.
            if (name.isEmpty() || Column(name))
                continue;
            // Title and field default to the column's name, so a column given by name alone shows
            // the field of that name. The reference holds only until the next AddColumn, which may
            // move the list.
            ReportColumn& col = AddColumn(name, Str(c, "title", name), Str(c, "field", name),
                                          std::max(0.0, Num(c, "width", 2)));
            col.titleAlign = Align(c, "titleAlign", AlignCenter);
            col.align = Align(c, "align", AlignLeft);
            col.wordWrap = Flag(c, "wordWrap", false);
            col.canGrow = Flag(c, "canGrow", false);
            col.visible = Flag(c, "visible", true);
        }
    return true;
}

// Writes the layout, fields and parameters with their present values, but not the records. The
// ordered JSON type keeps the keys in the order they are set here, and the text is indented by one
// tab a level.
QByteArray Report::SaveToText() const {
    Json doc;
    doc["QuilloReport"] = 1;
    doc["title"] = U8(title_);
    QString size = QStringLiteral("A4");
    for (const SizeName& s : kSizes)
        if (s.id == pageSize)
            size = QLatin1String(s.name);
    doc["page"] = {
        {"size", U8(size)},
        {"orientation", orientation == QPageLayout::Landscape ? "landscape" : "portrait"},
        {"margins", {margins.left(), margins.top(), margins.right(), margins.bottom()}}};
    doc["font"] = {{"family", U8(fontFamily)}, {"size", fontSize}};
    Json params = Json::array();
    for (const ReportParameter& p : params_)
        params.push_back({{"name", U8(p.name)}, {"value", U8(p.value)}});
    doc["parameters"] = params;
    Json sections = Json::object();
    for (const ReportSection* s : {&reportHeader, &pageHeader, &pageFooter, &reportFooter})
        sections[U8(s->name)] = WriteSection(*s);
    doc["sections"] = sections;
    doc["detail"] = {{"titleHeight", titleRowHeight},
                     {"rowHeight", rowHeight},
                     {"fillBlankRows", fillBlankRows},
                     {"fitToPageWidth", fitToPageWidth},
                     {"autoColumns", autoColumns}};
    Json fields = Json::array();
    for (const ReportField& f : fields_)
        fields.push_back({{"name", U8(f.name)}, {"dbField", U8(f.dbField)}});
    doc["fields"] = fields;
    Json cols = Json::array();
    for (const ReportColumn& c : columns_)
        cols.push_back({{"name", U8(c.name)},
                        {"title", U8(c.title)},
                        {"field", U8(c.field)},
                        {"width", c.width},
                        {"titleAlign", c.titleAlign},
                        {"align", c.align},
                        {"wordWrap", c.wordWrap},
                        {"canGrow", c.canGrow},
                        {"visible", c.visible}});
    doc["columns"] = cols;
    return QByteArray::fromStdString(doc.dump(1, '\t'));
}

// QSaveFile writes to a temporary file and replaces the target in commit, so a failure leaves the
// old template in place. A failed write makes commit return false, which is why its own result is
// not looked at.
bool Report::Save(const QString& path) const {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(SaveToText());
    return f.commit();
}

bool Report::HasParameter(const QString& name) const {
    for (const ReportParameter& p : params_)
        if (p.name == name)
            return true;
    return false;
}

// An unknown name reads as empty, the same as a parameter with an empty value; HasParameter tells
// them apart.
QString Report::Parameter(const QString& name) const {
    for (const ReportParameter& p : params_)
        if (p.name == name)
            return p.value;
    return {};
}

// An unknown name is ignored and not added, so a value can be offered to templates that do not use
// it.
void Report::SetParameter(const QString& name, const QString& value) {
    for (ReportParameter& p : params_)
        if (p.name == name) {
            p.value = value;
            Invalidate();
            return;
        }
}

// Overwrites an existing name, which keeps names unique for the lookups that stop at the first
// match.
void Report::AddParameter(const QString& name, const QString& value) {
    if (HasParameter(name))
        SetParameter(name, value);
    else
        params_.push_back({name, value});
    Invalidate();
}

// Names are compared with case, and an unknown one gives null. The pointer leads to the report's
// own section; changing it directly does not call Invalidate as SetSectionHeight does.
ReportSection* Report::Section(const QString& name) {
    for (ReportSection* s : {&reportHeader, &pageHeader, &pageFooter, &reportFooter})
        if (s->name == name)
            return s;
    return nullptr;
}

const ReportSection* Report::Section(const QString& name) const {
    // Casting const away does no harm here, because the other overload only searches.
    return const_cast<Report*>(this)->Section(name);
}

bool Report::SetSectionHeight(const QString& name, double heightCm) {
    ReportSection* s = Section(name);
    if (!s)
        return false;
    // A negative height is stored as 0, and the result is still true; false means an unknown
    // section.
    s->height = std::max(0.0, heightCm);
    Invalidate();
    return true;
}

// The index is also the position of the field's value in every record, so the order of fields_
// must not change while records exist.
int Report::FieldIndex(const QString& name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].name == name)
            return int(i);
    return -1;
}

// Gives the first match when several fields share a database name; SetFieldByDbName fills all of
// them.
int Report::FieldIndexByDbName(const QString& dbField) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].dbField == dbField)
            return int(i);
    return -1;
}

void Report::AddField(const QString& name, const QString& dbField) {
    if (FieldIndex(name) >= 0)
        return;
    // Without a database name the field's own name serves for both.
    fields_.push_back({name, dbField.isEmpty() ? name : dbField});
    // Stored records and the one being filled grow with the list and get an empty value for the
    // new field, so field indexes stay valid for all of them.
    for (auto& r : records_)
        r.resize(fields_.size());
    pending_.resize(fields_.size());
}

ReportColumn* Report::Column(const QString& name) {
    for (ReportColumn& c : columns_)
        if (c.name == name)
            return &c;
    return nullptr;
}

ReportColumn& Report::AddColumn(const QString& name, const QString& title, const QString& field,
                                double widthCm) {
    ReportColumn c;
    c.name = name;
    c.title = title;
    c.field = field;
    c.width = widthCm;
    // Names are not checked for duplicates here, and Column finds only the first of equal names.
    columns_.push_back(c);
    Invalidate();
    return columns_.back();
}

// The column stays in the list and is saved with visible set to false.
bool Report::HideColumn(const QString& name) {
    ReportColumn* c = Column(name);
    if (!c)
        return false;
    c->visible = false;
    Invalidate();
    return true;
}

// Records are built by AppendRecord, then SetFieldValue calls, then PostRecord. A record still
// open is posted first, so repeated appends lose nothing, but the last one needs its own
// PostRecord.
void Report::AppendRecord() {
    if (appending_)
        PostRecord();
    pending_.assign(fields_.size(), QString());
    appending_ = true;
}

// Ignored when no record is open or the index is out of range. That covers the -1 FieldIndex
// returns for an unknown name, so callers need not test for it.
void Report::SetFieldValue(int fieldIndex, const QString& value) {
    if (!appending_ || fieldIndex < 0 || fieldIndex >= int(pending_.size()))
        return;
    pending_[fieldIndex] = value;
}

void Report::SetFieldValue(const QString& name, const QString& value) {
    SetFieldValue(FieldIndex(name), value);
}

void Report::SetFieldByDbName(const QString& dbField, const QString& value) {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].dbField == dbField)
            SetFieldValue(int(i), value);
}

// Does nothing without an open record, so a second call adds no empty row.
void Report::PostRecord() {
    if (!appending_)
        return;
    records_.push_back(std::move(pending_));
    // The moved-from list has no defined content, so it is filled afresh with one empty value per
    // field.
    pending_.assign(fields_.size(), QString());
    appending_ = false;
    Invalidate();
}

void Report::ClearRecords() {
    records_.clear();
    // A record begun but not posted is dropped too; its values are overwritten by the next
    // AppendRecord.
    appending_ = false;
    Invalidate();
}

// Any index out of range gives an empty text, so a caller may ask for rows past the last record.
QString Report::Value(int record, int fieldIndex) const {
    if (record < 0 || record >= int(records_.size()))
        return {};
    const auto& r = records_[record];
    return fieldIndex >= 0 && fieldIndex < int(r.size()) ? r[fieldIndex] : QString();
}

// The column names its field by text. If no such field exists the index is -1 and the cell is
// empty.
QString Report::ColumnText(int record, const ReportColumn& column) const {
    return Value(record, FieldIndex(column.field));
}

// page counts from 0 and is printed from 1: "{页号}/{总页数}" with page 0 of 3 gives "1/3". An unknown
// name is replaced by nothing. The text is gone through once, so braces inside a parameter's value
// are printed as they are.
QString Report::Expand(const QString& text, int page, int pageCount) const {
    if (!text.contains(QLatin1Char('{')))
        return text;
    // At least one character is needed between the braces, so "{}" and an unclosed "{" stay in the
    // text.
    static const QRegularExpression re(QStringLiteral("\\{([^{}]+)\\}"));
    QString out;
    qsizetype last = 0;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out += text.mid(last, m.capturedStart() - last);
        const QString key = m.captured(1);
        if (key == QStringLiteral("页号"))
            out += QString::number(page + 1);
        else if (key == QStringLiteral("总页数"))
            out += QString::number(pageCount);
        else
            out += Parameter(key);
        last = m.capturedEnd();
    }
    out += text.mid(last);
    return out;
}

// Accepts 0.50 and -12 but not 007, +1, 1,000 or 1e5, so a code with leading zeros is not taken
// for a number. Up to 15 whole digits pass, a size at which a double still holds integers exactly.
// value may be null and is left alone when the result is false.
bool IsPlainNumber(const QString& text, double* value) {
    static const QRegularExpression re(QStringLiteral("^-?(0|[1-9][0-9]{0,14})(\\.[0-9]{1,10})?$"));
    if (!re.match(text).hasMatch())
        return false;
    if (value)
        *value = text.toDouble();
    return true;
}

} // namespace platform::report
