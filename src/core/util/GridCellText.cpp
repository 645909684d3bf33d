#include "GridCellText.h"

#include "UPublicFun.h"

namespace core {

void AddFormattedCell(platform::GridRows& rows, std::string_view v) {
    bool dash = false, numberChars = !v.empty();
    int dots = 0;
    size_t point = v.size();
    for (size_t i = 0; i < v.size(); ++i) {
        const char ch = v[i];
        dash = dash || ch == '-';
        if (ch == '.' && !dots++)
            point = i;
        numberChars = numberChars && ((ch >= '0' && ch <= '9') || ch == '.');
    }
    // A number already in its shortest form: no leading zero (but "0.x"), at most four
    // decimals and no trailing zero among them, at most 15 digits.
    const size_t fraction = point < v.size() ? v.size() - point - 1 : 0;
    const bool canonical = numberChars && dots <= 1 && point > 0 && v.size() - dots <= 15 &&
                           (v.front() != '0' || point == 1) && fraction <= 4 &&
                           (dots == 0 || (fraction > 0 && v.back() != '0'));
    const QByteArrayView bytes(v.data(), qsizetype(v.size()));
    if (canonical && (dots == 1 || v != "0")) {
        rows.AddUtf8(bytes);
    } else if (canonical) {
        rows.Add(QStringView());
    } else if (dash || numberChars) {
        rows.Add(FormatCellText(QString::fromUtf8(bytes)));
    } else {
        rows.AddUtf8(bytes);
    }
}

} // namespace core
