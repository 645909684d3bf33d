#pragma once
// The one print entry of every list, report and document screen.
#include <platform/QuilloGrid.h>

#include <QString>
#include <nlohmann/json.hpp>

namespace workspace {

using Json = nlohmann::ordered_json;
class TFPreview;

// Prints (isPreview false, through the printer dialog) or previews one report: the template
// hfData."报表" from the Report folder (or the generic one with columns generated from
// colHeadData."ColH"), filled from hfData and from the grid rows hfData."SRow".."ERow" unless
// hfData."数据" holds records. The grid may be null. Checks the print right first; a second
// request while a preview is open is ignored. `owner` defaults to the main window.
void PrintGrid(platform::QuilloGrid* grid, const Json& colHeadData, const Json& hfData,
               bool isPreview, QWidget* owner = nullptr);

// The print entry of the screens that print nothing: does nothing.
void PrintGridNone(const Json& hfData, const Json& colHeadData, const QString& extra = {});

// The preview while one is open (one at a time), else null.
TFPreview* CurrentPreview();

// A template name that may become a path inside the Report folder: a plain file name, no
// separators, no "..".
bool IsSafeTemplateName(const QString& name);
// The path of a template in the Report folder ("" for an unsafe name).
QString ReportTemplatePath(const QString& name);
// Fetches a template from the service's download folder into the Report folder under
// localName (the safe download: temporary name, complete, then moved); caption as DownloadToDir.
bool FetchReportTemplate(const QString& serviceName, const QString& localName,
                         const QString& caption);

} // namespace workspace
