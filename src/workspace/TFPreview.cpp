/*
 * Shows, prints and exports a report filled from a grid or from records passed in as JSON.
 * SetPring must come first: it keeps the data and picks a template, generating columns from the
 * grid where the template has none of its own. StartReport then fills parameters and records once,
 * on the first showing, painting, print or export, and the started_ flag guards it until the next
 * SetPring. The preview widget, the printer and both export paths all draw on the same report_
 * object. Toolbar actions and typed values change the viewer, and GRPrintViewer1StatusChange
 * writes its state back to the toolbar.
 */
#include "TFPreview.h"

#include "UPrintGrid.h"

#include <core/login/TUserConfig.h>
#include <core/util/MessageSink.h>
#include <core/util/ProgramFolder.h>
#include <core/util/SessionHost.h>

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace workspace {

namespace rpt = platform::report;

namespace {

// A static inside a function is created at its first use, so the handler can be set from anywhere
// without depending on the start order of static objects. All previews share it.
TFPreview::PrintDialogHandler& PrintHandler() {
    static TFPreview::PrintDialogHandler h;
    return h;
}

TFPreview::SaveFileHandler& SaveHandler() {
    static TFPreview::SaveFileHandler h;
    return h;
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// A JSON value as the text a cell or parameter shows.
QString ValueText(const Json& v) {
    if (v.is_string())
        return Q(v.get<std::string>());
    if (v.is_null())
        return {};
    if (v.is_boolean())
        return v.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    if (v.is_number_integer())
        return QString::number(v.get<long long>());
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 prints as 0.3, not as
    // 0.30000000000000004.
    if (v.is_number())
        return QString::number(v.get<double>(), 'g', 15);
    // Arrays and objects are shown as their JSON text.
    return Q(v.dump());
}

// label:value pairs of an object as one line: "    label:value" for each non-empty value.
QString JoinPairs(const Json& obj) {
    QString out;
    for (auto it = obj.begin(); it != obj.end(); ++it) {
        const QString v = ValueText(it.value());
        if (!v.isEmpty())
            out += QStringLiteral("    %1:%2").arg(Q(it.key()), v);
    }
    return out.trimmed();
}

// Reads a whole number that may be stored as a number or as text: 3.9 gives 3 and "12" gives 12. A
// missing key, "12.5", a boolean or an o that is no object gives def.
int JsonInt(const Json& o, const char* key, int def) {
    if (!o.is_object() || !o.contains(key))
        return def;
    // Indexing a const object with a missing key is not allowed, which is why contains is asked
    // first.
    const Json& v = o[key];
    if (v.is_number())
        return int(v.get<double>());
    if (v.is_string()) {
        bool ok = false;
        const int i = Q(v.get<std::string>()).toInt(&ok);
        return ok ? i : def;
    }
    return def;
}

// Columns for row actions and for selection are not printed, nor are those without a title.
// GenerateColumns and the record loop both use this test, so they agree on what a column is.
bool SkippedTitle(const QString& t) {
    return t.isEmpty() || t == QStringLiteral("操作") || t == QStringLiteral("选");
}

} // namespace

// Replaces the system print dialog for all previews; an empty handler brings the dialog back.
void TFPreview::SetPrintDialogHandler(PrintDialogHandler handler) {
    PrintHandler() = std::move(handler);
}

void TFPreview::SetSaveFileHandler(SaveFileHandler handler) {
    SaveHandler() = std::move(handler);
}

// The last resort when no template file can be loaded. Its parameter names must match those set in
// GridppReport1Initialize and FillGenericParameters. The columns are empty because GenerateColumns
// adds them, and the footer height of 0 is replaced when the report starts.
QByteArray TFPreview::BuiltInGenericTemplate() {
    // The generic list layout: title and head lines, the generated detail columns fitted to the
    // page, the lower lines in the report footer, page numbers at the foot of every page.
    return QByteArrayLiteral(R"({
 "QuilloReport": 1,
 "title": "",
 "page": {"size": "A4", "orientation": "portrait", "margins": [1.2, 1.2, 1.2, 1.2]},
 "font": {"family": "", "size": 9},
 "parameters": [
  {"name": "标题"}, {"name": "公司名称"}, {"name": "制单人"}, {"name": "单号"},
  {"name": "头左一"}, {"name": "头左二"}, {"name": "头右一"}, {"name": "头右二"},
  {"name": "尾左一"}, {"name": "尾左二"}, {"name": "尾右一"}, {"name": "尾右二"},
  {"name": "上左"}, {"name": "上右"}, {"name": "下一"}, {"name": "下一右"},
  {"name": "下二"}, {"name": "下二右"}
 ],
 "sections": {
  "ReportHeader1": {"height": 2.6, "items": [
   {"text": "{公司名称}", "x": 0, "y": 0, "w": 0, "h": 0.6, "align": "center", "size": 11},
   {"text": "{标题}", "x": 0, "y": 0.6, "w": 0, "h": 0.9, "align": "center", "size": 16, "bold": true},
   {"text": "{头左一}", "x": 0, "y": 1.5, "w": 9, "h": 0.5},
   {"text": "{头右一}", "x": 9, "y": 1.5, "w": 0, "h": 0.5, "align": "right"},
   {"text": "{上左}", "x": 0, "y": 2.0, "w": 12, "h": 0.6},
   {"text": "{上右}", "x": 12, "y": 2.0, "w": 0, "h": 0.6, "align": "right"}
  ]},
  "PageHeader1": {"height": 0.6, "items": [
   {"text": "{单号}", "x": 0, "y": 0, "w": 9, "h": 0.6},
   {"text": "{头左二}", "x": 9, "y": 0, "w": 0, "h": 0.6, "align": "right"}
  ]},
  "PageFooter1": {"height": 0.7, "items": [
   {"text": "{尾左一}  {尾左二}", "x": 0, "y": 0.1, "w": 8, "h": 0.6},
   {"text": "第{页号}页/共{总页数}页", "x": 8, "y": 0.1, "w": 3, "h": 0.6, "align": "center"},
   {"text": "{尾右一}  {尾右二}", "x": 11, "y": 0.1, "w": 0, "h": 0.6, "align": "right"}
  ]},
  "ReportFooter1": {"height": 0, "items": [
   {"text": "制单人:{制单人}", "x": 0, "y": 0, "w": 9, "h": 0.6},
   {"text": "{头右二}", "x": 9, "y": 0, "w": 0, "h": 0.6, "align": "right"},
   {"text": "{下一}", "x": 0, "y": 0.6, "w": 13, "h": 0.8},
   {"text": "{下一右}", "x": 13, "y": 0.6, "w": 0, "h": 0.8, "align": "right"},
   {"text": "{下二}", "x": 0, "y": 1.4, "w": 13, "h": 0.8},
   {"text": "{下二右}", "x": 13, "y": 1.4, "w": 0, "h": 0.8, "align": "right"}
  ]}
 },
 "detail": {"titleHeight": 0.7, "rowHeight": 0.6, "fillBlankRows": false, "fitToPageWidth": true},
 "fields": [],
 "columns": []
})");
}

TFPreview::TFPreview(QWidget* owner)
    : QDialog(owner), printer_(new QPrinter(QPrinter::HighResolution)) {
    setObjectName(QStringLiteral("TFPreview"));
    setWindowTitle(QStringLiteral("打印预览"));
    setWindowState(Qt::WindowMaximized);
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ATB_Preview"));
    lay->addWidget(bar);

    // Makes a toolbar field whose value is applied when editing ends. textEdited fires only for
    // typing, not for setText, so the refresh of the toolbar never marks a field as changed.
    auto edit = [&](const char* name, int width) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setFixedWidth(width);
        e->setAlignment(Qt::AlignCenter);
        connect(e, &QLineEdit::textEdited, e, [e] { e->setProperty("changed", true); });
        connect(e, &QLineEdit::editingFinished, this, [this, e] { ApplyEdit(e); });
        return e;
    };
    auto addTool = [&](const char* name, const QString& caption, void (TFPreview::*slot)()) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        connect(b, &QToolButton::clicked, this, slot);
        bar->addWidget(b);
        return b;
    };
    addTool("ATB_Print", QStringLiteral("打印"), &TFPreview::PrintClick);
    addTool("ATB_PageSetup", QStringLiteral("页面设置"), &TFPreview::PageSetupClick);
    bar->addSeparator();
    // The controls collected in zoomControls_ are enabled only while single pages are shown.
    zoomControls_.push_back(addTool("ATB_ZoomIn", QStringLiteral("放大"), &TFPreview::ZoomInClick));
    zoomControls_.push_back(
        addTool("ATB_ZoomOut", QStringLiteral("缩小"), &TFPreview::ZoomOutClick));
    AEDT_ZoomPercentEdit = edit("AEDT_ZoomPercentEdit", 50);
    // With a validator Qt reports the end of editing only for acceptable text, so an empty field
    // or 0 is not applied.
    AEDT_ZoomPercentEdit->setValidator(new QIntValidator(1, 1000, AEDT_ZoomPercentEdit));
    bar->addWidget(AEDT_ZoomPercentEdit);
    bar->addWidget(new QLabel(QStringLiteral("%"), this));
    zoomControls_.push_back(AEDT_ZoomPercentEdit);
    zoomControls_.push_back(
        addTool("ATB_FitHeight", QStringLiteral("适应高度"), &TFPreview::FitHeightClick));
    zoomControls_.push_back(
        addTool("ATB_FitWidth", QStringLiteral("适应宽度"), &TFPreview::FitWidthClick));
    bar->addSeparator();
    singleBtn_ = addTool("ATB_SinglePage", QStringLiteral("单页"), &TFPreview::SinglePageClick);
    singleBtn_->setCheckable(true);
    multiBtn_ = addTool("ATB_MultiPage", QStringLiteral("多页"), &TFPreview::MultiPageClick);
    multiBtn_->setCheckable(true);
    AEDT_ColsPageEdit = edit("AEDT_ColsPageEdit", 36);
    AEDT_ColsPageEdit->setValidator(new QIntValidator(1, 20, AEDT_ColsPageEdit));
    bar->addWidget(AEDT_ColsPageEdit);
    bar->addWidget(new QLabel(QStringLiteral("×"), this));
    AEDT_RowsPageEdit = edit("AEDT_RowsPageEdit", 36);
    AEDT_RowsPageEdit->setValidator(new QIntValidator(1, 20, AEDT_RowsPageEdit));
    bar->addWidget(AEDT_RowsPageEdit);
    bar->addSeparator();
    addTool("ATB_PriorPage", QStringLiteral("前页"), &TFPreview::PriorPageClick);
    // This field has no number validator because it shows text such as "3/12"; ApplyEdit takes the
    // part before the slash.
    AEDT_CurPageNoEdit = edit("AEDT_CurPageNoEdit", 70);
    bar->addWidget(AEDT_CurPageNoEdit);
    addTool("ATB_NextPage", QStringLiteral("后页"), &TFPreview::NextPageClick);
    bar->addSeparator();
    addTool("ATB_Save", QStringLiteral("保存报表模板"), &TFPreview::SaveClick);
    addTool("ATB_Export", QStringLiteral("导出到电子表格"), &TFPreview::ExportClick);

    // The viewer works on printer_ but does not own it, so the printer is created before it.
    GRPrintViewer1 = new QPrintPreviewWidget(printer_.get(), this);
    GRPrintViewer1->setObjectName(QStringLiteral("GRPrintViewer1"));
    lay->addWidget(GRPrintViewer1, 1);
    // The viewer asks for all pages again at every update. StartReport returns at once after the
    // first time, so the records are not gathered anew.
    connect(GRPrintViewer1, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* p) {
        StartReport();
        report_.PrintTo(p);
    });
    connect(GRPrintViewer1, &QPrintPreviewWidget::previewChanged, this,
            &TFPreview::GRPrintViewer1StatusChange);
    resize(1200, 800);
}

TFPreview::~TFPreview() = default;

// Prepares the report and must run before the dialog is shown or printed. It tries the template
// named under 报表, then TempH.dll in the program folder, then the built-in layout. The grid itself
// is not read here but in StartReport.
void TFPreview::SetPring(platform::QuilloGrid* grid, const Json& colHeadData, const Json& hfData) {
    qAASG = grid;
    qColHeadData = colHeadData;
    // Anything but an object is replaced by an empty one, so that later lookups by key work.
    qHFData = hfData.is_object() ? hfData : Json::object();
    qIsSys = false;
    const QString name = qHFData.contains("报表") ? ValueText(qHFData["报表"]) : QString();
    const QString path = ReportTemplatePath(name);
    bool loaded = false;
    if (!path.isEmpty() && QFileInfo::exists(path))
        loaded = report_.Load(path);
    if (!loaded) {
        if (qHFData.contains("数据") && qHFData["数据"].is_array())
            qHFData["数据"] = Json::array();
        qIsSys = true;
        // Despite its extension the file is read as a report template.
        const QString generic = core::ProgramPath(QStringLiteral("TempH.dll"));
        if (!(QFileInfo::exists(generic) && report_.Load(generic)))
            report_.LoadFromText(BuiltInGenericTemplate());
        GenerateColumns();
    } else if (report_.autoColumns) {
        GenerateColumns();
    }
    // Makes the next StartReport fill the report again with the new data.
    started_ = false;
}

// Adds a field and a column for each printable entry of ColH. The title is the key throughout, and
// GridppReport1FetchRecord stores the cells under it.
void TFPreview::GenerateColumns() {
    if (!qColHeadData.is_object() || !qColHeadData.contains("ColH") ||
        !qColHeadData["ColH"].is_array())
        return;
    for (const Json& c : qColHeadData["ColH"]) {
        if (!c.is_object())
            continue;
        const QString title = c.contains("title") ? ValueText(c["title"]) : QString();
        // The flag may arrive as a boolean or as a number; a number other than 0 hides the column.
        const bool hidden =
            c.contains("ishide") && ((c["ishide"].is_boolean() && c["ishide"].get<bool>()) ||
                                     (c["ishide"].is_number() && c["ishide"].get<double>() != 0));
        const int width = JsonInt(c, "width", 0);
        // A width of 0 also counts as hidden. A title the report already has is passed over, so a
        // repeated title yields a single column.
        if (hidden || width == 0 || SkippedTitle(title) || report_.Column(title))
            continue;
        report_.AddField(title, title);
        // Widths are divided by ten with a lower bound of 30: 80 becomes 8.0, while 20 is raised
        // to 30 and becomes 3.0.
        rpt::ReportColumn& col = report_.AddColumn(title, title, title, std::max(width, 30) / 10.0);
        col.titleAlign = rpt::AlignCenter;
        // A column without an alignment is centred. If one is given, any text other than "left" or
        // "center" means right.
        if (!c.contains("align"))
            col.align = rpt::AlignCenter;
        else {
            const QString a = ValueText(c["align"]);
            col.align = a == QLatin1String("left")     ? rpt::AlignLeft
                        : a == QLatin1String("center") ? rpt::AlignCenter
                                                       : rpt::AlignRight;
        }
        // Long texts wrap inside the column and the row grows to show them.
        col.wordWrap = true;
        col.canGrow = true;
    }
}

void TFPreview::SetParam(const QString& name, const QString& value) {
    report_.SetParameter(name, value);
}

// Fills the report once. Every path that shows or writes it calls this first, so none depends on
// the dialog having been shown. Parameters come before records, and Invalidate comes last because
// the contents have changed by then.
void TFPreview::StartReport() {
    if (started_)
        return;
    started_ = true;
    report_.ClearRecords();
    GridppReport1Initialize();
    GridppReport1FetchRecord();
    report_.Invalidate();
}

// Sets the footer height, the common parameters and the title. 表尾高 may be a number or a text such
// as "1.5"; text that is no number gives 0.
void TFPreview::GridppReport1Initialize() {
    qRFH1 = 0;
    if (qHFData.contains("表尾高") && qHFData["表尾高"].is_number())
        qRFH1 = qHFData["表尾高"].get<double>();
    else if (qHFData.contains("表尾高"))
        qRFH1 = ValueText(qHFData["表尾高"]).toDouble();
    report_.SetSectionHeight(QStringLiteral("ReportFooter1"), qRFH1);

    const Json& pg = core::UserConfig.PermGroup;
    SetParam(QStringLiteral("公司名称"),
             pg.is_object() && pg.contains("Cntt") ? ValueText(pg["Cntt"]) : QString());
    SetParam(QStringLiteral("制单人"), Q(core::SessionHost().GetUserDataStr("S", "CU_Name")));
    const QString title = qHFData.contains("标题") ? ValueText(qHFData["标题"]) : QString();
    SetParam(QStringLiteral("标题"), title);
    report_.SetTitle(title);
    // The presence of the key is what counts; its value is not looked at.
    if (qHFData.contains("空行"))
        report_.fillBlankRows = true;
    const bool common =
        qHFData.contains("通用") && qHFData["通用"].is_boolean() && qHFData["通用"].get<bool>();
    // A template that takes its columns from the grid is a generic layout: it prints the
    // generic head and foot texts too, or its head would stay blank.
    if (qIsSys || common || report_.autoColumns)
        FillGenericParameters();
}

// Fills the head and foot texts of a generic layout. A key that is absent is not set, so the
// template's own text for it remains. The footer grows at the end by the lines that turned out to
// have text.
void TFPreview::FillGenericParameters() {
    auto text = [&](const char* key) {
        return qHFData.contains(key) ? ValueText(qHFData[key]) : QString();
    };
    for (const char* key :
         {"单号", "头左一", "头左二", "头右一", "头右二", "尾左一", "尾左二", "尾右一", "尾右二"})
        if (qHFData.contains(key))
            SetParam(QString::fromUtf8(key), text(key));
    for (const char* key : {"上左", "上右"}) {
        if (!qHFData.contains(key))
            continue;
        // An object is joined to one line and set only when something is left of it; other values
        // are set as they are.
        if (qHFData[key].is_object()) {
            const QString joined = JoinPairs(qHFData[key]);
            if (!joined.isEmpty())
                SetParam(QString::fromUtf8(key), joined);
        } else {
            SetParam(QString::fromUtf8(key), text(key));
        }
    }
    const QString p1 = QStringLiteral("下一"), p2 = QStringLiteral("下二");
    // When 下一 is an object both lines are joined from their pairs, and an empty first line gives
    // its place to the second. So 下一 {"a":""} with 下二 {"b":"5"} prints "b:5" on the first line.
    if (qHFData.contains("下一") && qHFData["下一"].is_object()) {
        const QString first = JoinPairs(qHFData["下一"]);
        const QString second = qHFData.contains("下二") && qHFData["下二"].is_object()
                                   ? JoinPairs(qHFData["下二"])
                                   : QString();
        if (!first.isEmpty()) {
            SetParam(p1, first);
            SetParam(p2, second);
        } else {
            SetParam(p1, second); // the second line moves up
        }
    } else {
        for (const char* key : {"下一", "下一右", "下二", "下二右"})
            if (qHFData.contains(key))
                SetParam(QString::fromUtf8(key), text(key));
    }
    // The number is printed once: a head line that already carries it drops the number line.
    const QString number = report_.Parameter(QStringLiteral("单号"));
    // The test for an empty number is needed because every text contains the empty one.
    if (!number.isEmpty() && (report_.Parameter(QStringLiteral("上左")).contains(number) ||
                              report_.Parameter(QStringLiteral("上右")).contains(number)))
        SetParam(QStringLiteral("单号"), QString());
    // The footer grows by 0.8 per line in use. With a 表尾高 of 0.6 it becomes 1.4 for one line and
    // 2.2 for two, which is just where those lines end in the built-in layout.
    double h = qRFH1;
    if (!report_.Parameter(p2).isEmpty())
        h = qRFH1 + 1.6;
    else if (!report_.Parameter(p1).isEmpty())
        h = qRFH1 + 0.8;
    report_.SetSectionHeight(QStringLiteral("ReportFooter1"), h);
}

// Takes the rows from 数据 if it holds any, otherwise from the grid. With neither, the report stays
// without records.
void TFPreview::GridppReport1FetchRecord() {
    if (qHFData.contains("数据") && qHFData["数据"].is_array() && !qHFData["数据"].empty()) {
        // Here the keys of a record are matched to the database names of the template's fields,
        // not to column titles.
        for (const Json& rec : qHFData["数据"]) {
            report_.AppendRecord();
            if (rec.is_object())
                for (auto it = rec.begin(); it != rec.end(); ++it)
                    report_.SetFieldByDbName(Q(it.key()), ValueText(it.value()));
            report_.PostRecord();
        }
        return;
    }
    platform::QuilloGrid* grid = qAASG.data();
    // The grid may have been destroyed since SetPring.
    if (!grid)
        return;
    // SRow and ERow narrow the printed range, both ends included; without them all data rows are
    // used.
    const int sRow = JsonInt(qHFData, "SRow", grid->FirstDataRow());
    const int eRow = JsonInt(qHFData, "ERow", grid->LastDataRow());
    // With a checkCol only rows with text in that column are printed; -1 turns the filter off.
    const int checkCol = JsonInt(qHFData, "checkCol", -1);
    struct Col {
        int idx;
        QString title;
    };
    std::vector<Col> cols;
    if (qColHeadData.is_object() && qColHeadData.contains("ColH") &&
        qColHeadData["ColH"].is_array())
        for (const Json& c : qColHeadData["ColH"]) {
            if (!c.is_object() || !c.contains("ColIdx") || !c.contains("title"))
                continue;
            const QString title = ValueText(c["title"]);
            const int idx = JsonInt(c, "ColIdx", -1);
            // An index outside the grid is dropped here, so the row loop can use each remaining
            // one without a test.
            if (SkippedTitle(title) || idx < 0 || idx >= grid->ColCount())
                continue;
            cols.push_back({idx, title});
        }
    // Columns hidden in the grid are hidden in the report too, including those that come from the
    // template.
    for (const Col& c : cols)
        if (grid->ColWidth(c.idx) == 0 || grid->IsColHidden(c.idx))
            report_.HideColumn(c.title);
    for (int row = sRow; row <= eRow; ++row) {
        // A requested row outside the grid still yields a blank record. With 10 rows and an ERow
        // of 12, rows 10 to 12 print empty.
        const bool exists = row >= 0 && row < grid->RowCount();
        // The filter applies to data rows only; fixed rows within the range are printed whatever
        // the check column holds.
        if (checkCol >= 0 && exists && row >= grid->FixedRows() &&
            grid->Cell(checkCol, row).isEmpty())
            continue;
        report_.AppendRecord();
        if (exists)
            for (const Col& c : cols) {
                if (grid->ColWidth(c.idx) == 0 || grid->IsColHidden(c.idx))
                    continue;
                if (grid->HasCheckBox(c.idx, row) && grid->CheckBoxState(c.idx, row))
                    continue;
                // The cell passes through StatusCellText, so the printed text can differ from what
                // the cell stores.
                report_.SetFieldValue(c.title, core::StatusCellText(grid->Cell(c.idx, row)));
            }
        report_.PostRecord();
    }
}

void TFPreview::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // The viewer is set up at the first showing only, so a later one keeps the user's zoom and
    // page.
    if (!viewerStarted_) {
        viewerStarted_ = true;
        StartReport();
        // In full-page mode the origin is the corner of the paper and not that of the printable
        // area. The page layout has to be on the printer before updatePreview, which paints with
        // it.
        printer_->setFullPage(true);
        printer_->setPageLayout(report_.PageLayout());
        GRPrintViewer1->setViewMode(QPrintPreviewWidget::SinglePageView);
        GRPrintViewer1->updatePreview();
        GRPrintViewer1->fitToWidth();
        GRPrintViewer1StatusChange();
    }
}

// Works without the preview having been shown, so it fills the report and sets up the printer
// itself. A cancelled dialog prints nothing.
void TFPreview::print() {
    StartReport();
    printer_->setFullPage(true);
    printer_->setPageLayout(report_.PageLayout());
    bool go;
    if (PrintHandler())
        go = PrintHandler()(this, printer_.get());
    else {
        QPrintDialog dlg(printer_.get(), this);
        go = dlg.exec() == QDialog::Accepted;
    }
    if (go)
        report_.PrintTo(printer_.get());
}

void TFPreview::PrintClick() {
    print();
}

void TFPreview::PageSetupClick() {
    // The dialog starts from the report's layout. That layout is changed only after the user
    // accepts, and the preview is then painted anew.
    printer_->setPageLayout(report_.PageLayout());
    QPageSetupDialog dlg(printer_.get(), this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    report_.SetPageLayout(printer_->pageLayout());
    GRPrintViewer1->updatePreview();
}

void TFPreview::ZoomInClick() {
    GRPrintViewer1->zoomIn();
}

void TFPreview::ZoomOutClick() {
    GRPrintViewer1->zoomOut();
}

void TFPreview::FitHeightClick() {
    GRPrintViewer1->fitInView();
}

void TFPreview::FitWidthClick() {
    GRPrintViewer1->fitToWidth();
}

void TFPreview::SinglePageClick() {
    // viewMode_ is 2 for single pages and 3 for several; the toolbar is enabled according to it.
    viewMode_ = 2;
    GRPrintViewer1->setViewMode(QPrintPreviewWidget::SinglePageView);
    GRPrintViewer1StatusChange();
}

void TFPreview::MultiPageClick() {
    // An empty or unreadable field gives 0, which is raised to 1.
    colPages_ = std::max(1, AEDT_ColsPageEdit->text().toInt());
    rowPages_ = std::max(1, AEDT_RowsPageEdit->text().toInt());
    viewMode_ = 3;
    // Qt's widget lays several pages out itself; two columns show facing pages.
    GRPrintViewer1->setViewMode(colPages_ == 2 && rowPages_ == 1
                                    ? QPrintPreviewWidget::FacingPagesView
                                    : QPrintPreviewWidget::AllPagesView);
    GRPrintViewer1StatusChange();
}

void TFPreview::PriorPageClick() {
    // Pages count from 1, so going back from the first page stays there.
    GRPrintViewer1->setCurrentPage(std::max(1, GRPrintViewer1->currentPage() - 1));
    GRPrintViewer1StatusChange();
}

void TFPreview::NextPageClick() {
    GRPrintViewer1->setCurrentPage(
        std::min(GRPrintViewer1->pageCount(), GRPrintViewer1->currentPage() + 1));
    GRPrintViewer1StatusChange();
}

int TFPreview::ZoomPercent() const {
    // Rounding is needed because 0.29 * 100 is slightly below 29 in binary and would be cut to 28.
    return int(std::lround(GRPrintViewer1->zoomFactor() * 100));
}

int TFPreview::CurPageNo() const {
    return GRPrintViewer1->currentPage();
}

int TFPreview::PageCount() const {
    return GRPrintViewer1->pageCount();
}

// Applies a typed value, but only if the user changed it, since editingFinished also comes when a
// field merely loses the focus. The refresh at the end puts the real value back when the input was
// unusable.
void TFPreview::ApplyEdit(QLineEdit* edit) {
    if (!edit->property("changed").toBool())
        return;
    edit->setProperty("changed", false);
    QString t = edit->text().trimmed();
    // "3/12" becomes "3".
    if (edit == AEDT_CurPageNoEdit && t.contains(QLatin1Char('/')))
        t = t.section(QLatin1Char('/'), 0, 0).trimmed();
    bool ok = false;
    const int v = t.toInt(&ok);
    if (ok && v > 0) {
        if (edit == AEDT_ZoomPercentEdit)
            GRPrintViewer1->setZoomFactor(v / 100.0);
        else if (edit == AEDT_ColsPageEdit)
            colPages_ = v;
        else if (edit == AEDT_RowsPageEdit)
            rowPages_ = v;
        else if (edit == AEDT_CurPageNoEdit)
            GRPrintViewer1->setCurrentPage(std::min(v, std::max(1, GRPrintViewer1->pageCount())));
        // MultiPageClick reads both fields again and sets the view. In single-page mode the
        // numbers are only remembered.
        if ((edit == AEDT_ColsPageEdit || edit == AEDT_RowsPageEdit) && viewMode_ == 3)
            MultiPageClick();
    }
    GRPrintViewer1StatusChange();
}

// Writes the state of the viewer into the toolbar. It must run after each change of mode, as the
// buttons and fields do not follow viewMode_ by themselves.
void TFPreview::GRPrintViewer1StatusChange() {
    AEDT_ZoomPercentEdit->setText(QString::number(ZoomPercent()));
    AEDT_ColsPageEdit->setText(QString::number(colPages_));
    AEDT_RowsPageEdit->setText(QString::number(rowPages_));
    AEDT_CurPageNoEdit->setText(QStringLiteral("%1/%2").arg(CurPageNo()).arg(PageCount()));
    singleBtn_->setChecked(viewMode_ == 2);
    multiBtn_->setChecked(viewMode_ != 2);
    for (QWidget* w : zoomControls_)
        w->setEnabled(viewMode_ == 2);
    AEDT_ColsPageEdit->setEnabled(viewMode_ == 3);
    AEDT_RowsPageEdit->setEnabled(viewMode_ == 3);
}

// Refuses a target in the Report folder or below it and tells the user itself, so callers only
// have to return. Folders are compared as cleaned text without regard to case, and again with
// links resolved.
bool TFPreview::IsAllowedSavePath(const QString& path) {
    const QString reportDir =
        QDir::cleanPath(QFileInfo(core::ProgramPath(QStringLiteral("Report"))).absoluteFilePath());
    const QString dir = QDir::cleanPath(QFileInfo(path).absolutePath());
    const QString canon = QFileInfo(reportDir).canonicalFilePath();
    const QString canonDir = QFileInfo(dir).canonicalFilePath();
    // The added slash keeps a neighbour such as Report2 from counting as inside Report. The
    // resolved paths are empty for folders that do not exist, and that comparison is then left
    // out.
    const bool inside = dir.compare(reportDir, Qt::CaseInsensitive) == 0 ||
                        dir.startsWith(reportDir + QLatin1Char('/'), Qt::CaseInsensitive) ||
                        (!canon.isEmpty() && !canonDir.isEmpty() &&
                         (canonDir == canon || canonDir.startsWith(canon + QLatin1Char('/'))));
    if (inside) {
        core::ShowInfoMess(this, QStringLiteral("不能保存到报表模板文件夹，请选择其它位置！"));
        return false;
    }
    return true;
}

namespace {
// Asks the registered handler or else the system dialog; an empty result means that the user
// cancelled.
QString AskSavePath(QWidget* owner, const QString& caption, const QString& name,
                    const QString& filter) {
    if (SaveHandler())
        return SaveHandler()(owner, caption, name, filter);
    return QFileDialog::getSaveFileName(owner, caption, name, filter);
}
} // namespace

void TFPreview::SaveClick() {
    // The title is set while the report starts, so this must come before the file name is
    // proposed.
    StartReport();
    const QString path =
        AskSavePath(this, QStringLiteral("保存报表模板"), report_.Title() + QStringLiteral(".pdf"),
                    QStringLiteral("报表(*.pdf)"));
    if (path.isEmpty() || !IsAllowedSavePath(path))
        return;
    if (!report_.ExportPdf(path))
        core::ShowInfoMess(this, QStringLiteral("保存失败！"));
}

void TFPreview::ExportClick() {
    StartReport();
    // The name carries two digits each for year, month, day and hour, so two exports within the
    // same hour propose the same file.
    const QString name = report_.Title() +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyMMddhh")) +
                         QStringLiteral(".xlsx");
    const QString path =
        AskSavePath(this, QStringLiteral("导出到电子表格"), name, QStringLiteral("报表(*.xlsx)"));
    if (path.isEmpty() || !IsAllowedSavePath(path))
        return;
    if (!report_.ExportXlsx(path))
        core::ShowInfoMess(this, QStringLiteral("导出失败！"));
}

} // namespace workspace
