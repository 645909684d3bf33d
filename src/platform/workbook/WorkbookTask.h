#pragma once
// Reads a workbook on a worker thread; the main thread polls progress and may cancel.
#include "Workbook.h"

#include <QObject>
#include <QTimer>

#include <memory>

namespace platform::workbook {

class WorkbookTask : public QObject {
    Q_OBJECT
public:
    explicit WorkbookTask(QObject* parent = nullptr);
    ~WorkbookTask() override; // cancels a running read; the worker finishes on its own

    void Start(const QString& path, const Limits& limits = {});
    void Cancel();
    bool IsRunning() const;

    // Valid after finished().
    std::unique_ptr<Workbook> TakeBook();
    ReadError Error() const;
    QString Message() const;

    // Starts the read and waits in a local event loop (windows keep painting);
    // onProgress gets 0..100 on the main thread.
    static std::unique_ptr<Workbook> ReadWaiting(const QString& path, ReadError* error,
                                                 QString* message,
                                                 const std::function<void(int)>& onProgress = {},
                                                 const std::atomic_bool* cancel = nullptr,
                                                 const Limits& limits = {});

signals:
    void progress(int percent);
    void finished();

private:
    struct State;
    void Poll();
    std::shared_ptr<State> state_;
    QTimer timer_;
    int lastPercent_ = -1;
};

} // namespace platform::workbook
