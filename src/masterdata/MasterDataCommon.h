#pragma once
// Small pieces the master-data dialogs share: reading reply fields, the list grids with their
// action links and keys, and the pictures those links draw.
#include "platform/QuilloGrid.h"

#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

class QKeyEvent;
class QToolButton;
class QWidget;

namespace core {
class TFBase;
}

namespace masterdata {

using Json = nlohmann::ordered_json;

// A field of a reply row as text ("" when missing).
QString JField(const Json& row, const char* key);
// Parses a reply text; a null Json when it is no JSON.
Json ParseReply(const std::string& text);
QString Q(const std::string& s);
std::string S(const QString& s);

// A grid of one heading row and `cols` columns, read-only, named `name`.
platform::QuilloGrid* NewListGrid(QWidget* parent, const char* name, int cols);
// Keys pressed in the grid go to `handler` first; it returns true when it took the key.
void OnGridKeys(platform::QuilloGrid* grid, std::function<bool(QKeyEvent*)> handler);
// "+" (or "=") and "-" on a data row, outside the first column, act as the row's "add" and
// "del" links.
void OnGridAddDeleteKeys(platform::QuilloGrid* grid,
                         std::function<void(int row, const QString& href)> click);

// One link: <A href="action"><IMG src="image"></A> followed by an optional text.
QString Link(const QString& action, const QString& image, const QString& text = {});
// Several links, centred in their cell.
QString CenterLinks(const QStringList& links);

// Sets up a list dialog: name, title (also its header), size; hides OK and the hint line, and
// puts a "刷新" button named refreshName in the button row, which it returns.
QToolButton* SetUpListDialog(core::TFBase* dlg, const char* name, const QString& title, int width,
                             int height, const char* refreshName);

// Draws the pictures the links name, once.
void RegisterLinkPictures();

} // namespace masterdata
