#pragma once
// The operation log of one record: grouped by record, one line per operation, with a short
// summary of the record's data before the change.
#include <QDialog>
#include <QString>

class QPushButton;
class QTreeWidget;

namespace core {

class TFLogShow : public QDialog {
    Q_OBJECT
public:
    explicit TFLogShow(QWidget* owner);
    // Loads and fills the list; true when the answer was a JSON array (also an empty one).
    bool DataTc(const QString& reCode, const QString& myId, const QString& userId,
                const QString& sDate, const QString& eDate, const QString& loTp,
                const QString& mainKey, const QString& subKeyList);
    // Fills the list from an answer text; false when it is not an array.
    bool FillFromAnswer(const QString& answer, const QString& mainKey, const QString& subKeyList);

    QTreeWidget* LS_3;
    QPushButton* btn1;
};

// The summary of one entry's old data: the values of the keys that apply, each followed by ";".
QString OldDataSummary(int reCode, const QString& oldData, const QString& mainKey,
                       const QString& subKeyList);

void ShowOperationLog(QWidget* owner, const QString& reCode, const QString& recordId,
                      const QString& userId, const QString& sDate, const QString& eDate,
                      const QString& loTp, const QString& mainKey, const QString& subKeyList);
void ShowOperationLogShort(QWidget* owner, const QString& reCode, const QString& recordId,
                           const QString& mainKey, const QString& subKeyList);
// Makes ShowLogFor open this viewer.
void InstallOperationLogViewer();

} // namespace core
