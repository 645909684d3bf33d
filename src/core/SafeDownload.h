#pragma once
// A file from the service's /data/ folder that replaces a local one: fetched to a temporary
// name and moved into place only when complete, so a failed or short download changes nothing.
#include <QString>

namespace core {

bool DownloadReplacing(const QString& name, const QString& folder);

} // namespace core
