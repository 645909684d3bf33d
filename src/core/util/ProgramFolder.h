#pragma once
#include <QString>

namespace core {

// The client's program folder: the executable's folder when writable (portable install, build
// tree), else the per-user data folder. QUILLO_PROGRAM_DIR overrides both (tests, several shops).
QString ProgramFolder();
// A path inside the program folder.
QString ProgramPath(const QString& name);

} // namespace core
