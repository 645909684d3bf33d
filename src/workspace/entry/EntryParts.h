#pragma once
// What every document screen shares: the line grid's column titles, which it reads and writes
// lines by, and the title labels of its heading.
#include <QFont>
#include <QLabel>
#include <QString>

namespace workspace::entry_columns {

inline const QString kName = QStringLiteral("商品名称");
inline const QString kSpec = QStringLiteral("规格型号");
inline const QString kDepot = QStringLiteral("仓库");
inline const QString kQty = QStringLiteral("数量");
inline const QString kUnit = QStringLiteral("单位");
inline const QString kPrice = QStringLiteral("单价");
inline const QString kAmount = QStringLiteral("金额");
inline const QString kTax = QStringLiteral("税率");
inline const QString kFee = QStringLiteral("费用");
inline const QString kFeeShare = QStringLiteral("费用分摊");
inline const QString kNote = QStringLiteral("备注");
inline const QString kSerial = QStringLiteral("序列号");
inline const QString kProdDate = QStringLiteral("生产日期");
inline const QString kShelf = QStringLiteral("保质期");

} // namespace workspace::entry_columns

namespace workspace {

// The hints of the line grid's own links ("add", "del", "hf"); empty for any other.
inline QString LineLinkHint(const QString& href) {
    if (href == QLatin1String("add"))
        return QStringLiteral("表末尾新增一行");
    if (href == QLatin1String("del"))
        return QStringLiteral("删除本行");
    if (href == QLatin1String("hf"))
        return QStringLiteral("取消对此行的删除");
    return {};
}

// The document's title "CAL_4" in bold, `grow` points above the parent's font, and the note
// "lbl1" beside it.
inline void MakeDocumentTitle(QWidget* parent, const QString& text, int grow, QLabel*& title,
                              QLabel*& note) {
    title = new QLabel(text, parent);
    title->setObjectName(QStringLiteral("CAL_4"));
    QFont f = title->font();
    f.setPointSize(f.pointSize() + grow);
    f.setBold(true);
    title->setFont(f);
    note = new QLabel(parent);
    note->setObjectName(QStringLiteral("lbl1"));
}

} // namespace workspace
