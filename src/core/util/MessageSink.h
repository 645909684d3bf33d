#pragma once
// The one road by which the core shows a plain OK message over an owner window. The shared
// message box dialog registers itself as the handler; tests register a recorder.
#include <QString>
#include <QWidget>
#include <functional>

namespace core {

using InfoMessageHandler = std::function<void(QWidget* owner, const QString& text)>;

// Replaces the handler; an empty handler restores the default (a plain modal QMessageBox).
void SetInfoMessageHandler(InfoMessageHandler handler);

// OK-only message box over owner (the main window when owner is null).
void ShowInfoMess(QWidget* owner, const QString& text);

// The Yes/No question beside it, with its own replaceable handler (default: a QMessageBox).
using AskMessageHandler = std::function<bool(QWidget* owner, const QString& text)>;
void SetAskMessageHandler(AskMessageHandler handler);

// Yes/No question over owner (the main window when null); True for Yes.
bool ShowAskMess(QWidget* owner, const QString& text);

} // namespace core
