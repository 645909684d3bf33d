#include "GridPictures.h"

#include <platform/Pictures.h>
#include <platform/QuilloGrid.h>

namespace workspace {

using platform::QuilloGrid;

// The pictures the row-action links name, from the client's picture set: signs drawn from a
// font show as missing-glyph boxes where no installed font has them.
void RegisterActionPictures() {
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const char* name : {"add", "del", "edt", "cp", "lock", "ulck", "clockuser", "k", "g", "t",
                             "pass", "cz", "lk", "hf", "zh"})
        QuilloGrid::RegisterPicture(QString::fromLatin1(name),
                                    platform::NamedPicture(QString::fromLatin1(name)));
}

} // namespace workspace
