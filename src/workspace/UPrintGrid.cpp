#include "UPrintGrid.h"

#include "TFPreview.h"

#include <core/gateway/UDownFile.h>
#include <core/util/MessageSink.h>
#include <core/util/ProgramFolder.h>
#include <core/util/Rights.h>
#include <core/util/SessionHost.h>

#include <QPointer>

namespace workspace {

namespace {
QPointer<TFPreview>& Current() {
    static QPointer<TFPreview> p;
    return p;
}
// Set while a print runs, so that a request from inside it (a second click) is ignored even
// before the window exists.
bool gPrinting = false;
} // namespace

TFPreview* CurrentPreview() {
    return Current().data();
}

bool IsSafeTemplateName(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('.')))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1String("..")) && !name.contains(QLatin1Char(':')) &&
           !name.contains(QChar(0));
}

QString ReportTemplatePath(const QString& name) {
    if (!IsSafeTemplateName(name))
        return {};
    return core::ProgramPath(QStringLiteral("Report/") + name);
}

bool FetchReportTemplate(const QString& serviceName, const QString& localName,
                         const QString& caption) {
    if (!IsSafeTemplateName(serviceName) || !IsSafeTemplateName(localName))
        return false;
    return core::DownloadToDir(serviceName, QStringLiteral("Report/") + localName, caption);
}

void PrintGrid(platform::QuilloGrid* grid, const Json& colHeadData, const Json& hfData,
               bool isPreview, QWidget* owner) {
    if (!hfData.is_object() || !hfData.contains("报表") || !hfData["报表"].is_string())
        return;
    const QString name = QString::fromStdString(hfData["报表"].get<std::string>());
    if (!core::CheckTempletRight(name, "J6")) {
        // Listed names have shown the refusal already; tell the user for the others too.
        if (!core::IsListedTemplet(name))
            core::ShowInfoMess(owner ? owner : core::SessionHost().MainWindow(),
                               core::NoRightMessage());
        return;
    }
    // One preview at a time: a request while one is open is ignored.
    if (gPrinting || Current())
        return;
    gPrinting = true;
    QWidget* parent = owner ? owner : core::SessionHost().MainWindow();
    auto* dlg = new TFPreview(parent);
    Current() = dlg;
    dlg->SetPring(grid, colHeadData, hfData);
    if (isPreview)
        dlg->exec();
    else
        dlg->print();
    delete dlg;
    Current() = nullptr;
    gPrinting = false;
}

void PrintGridNone(const Json&, const Json&, const QString&) {}

} // namespace workspace
