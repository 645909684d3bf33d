/*
 * Gives the count dialogs their shared parts: comma lists, coloured lines, filling a grid from a
 * reply, and closing. OK closes only after AcceptCounts has taken the count, while Cancel closes
 * without asking it.
 */
#include "TFCountListPD.h"

#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "platform/QuilloGrid.h"

namespace inventory {

QStringList CommaEntries(const QString& text) {
    QStringList out;
    for (const QString& p : text.split(QLatin1Char(',')))
        if (!p.trimmed().isEmpty())
            out << p.trimmed();
    return out;
}

QString CountLines(const QStringList& items, const char* color, const char* prefix) {
    // The text is escaped before the markup is added, so a serial such as A<1 shows as typed.
    return core::HtmlColorLines(items.join(QLatin1Char(',')).toHtmlEscaped(),
                                QString::fromLatin1(color), QString::fromLatin1(prefix), QString(),
                                QStringLiteral(","));
}

void TFCountListPD::btn1Click() {
    TFBase::btn1Click();
    if (!AcceptCounts())
        return;
    isEdit = true;
    SetModalResult(core::mrOk);
}

void TFCountListPD::btn2Click() {
    TFBase::btn2Click();
    isEdit = false;
    SetModalResult(core::mrClose);
}

bool TFCountListPD::LoadBookRows(
    platform::QuilloGrid* grid, const QString& answer,
    const std::function<void(int, const nlohmann::ordered_json&)>& fill) {
    nlohmann::ordered_json rows;
    if (!core::ParseJsonArray(answer, rows) || !rows.is_array() || rows.empty())
        return false;
    grid->BeginUpdate();
    // One row more than the elements: three elements give four rows, and filling starts at
    // FirstDataRow.
    grid->SetRowCount(int(rows.size()) + 1);
    int r = grid->FirstDataRow();
    for (const auto& e : rows)
        fill(r++, e);
    grid->EndUpdate();
    return true;
}

} // namespace inventory
