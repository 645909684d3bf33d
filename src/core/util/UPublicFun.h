#pragma once
// Small free functions every screen uses to turn service texts into numbers, dates and display
// texts and back. None of them throws; each has a fixed fall-back that callers rely on.
// Numbers in data are always read and written in the C locale; shown amounts and quantities are
// rounded half away from zero.
#include <QByteArray>
#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace core {

// Conditional pick.
int ChooseInt(bool cond, int ifTrue, int ifFalse);
double ChooseFloat(bool cond, double ifTrue, double ifFalse);
QString ChooseStr(bool cond, const QString& ifTrue, const QString& ifFalse);
QString ChooseStrAlt(bool cond, const QString& ifTrue, const QString& ifFalse);

// Checks.
bool IsDigitsText(const QString& text);
bool IsNumberText(const QString& text);
// The same of a UTF-8 text.
bool IsNumberText(std::string_view utf8);
bool IsDateText(const QString& text);
bool IsMobileNo(const QString& text);
bool IntInArray(int value, std::initializer_list<int> list);
bool IntInArray(int value, const QList<int>& list);

// The one rounding rule: half away from zero at n decimals, after the value has been reduced to
// 15 significant digits so that binary noise (2.675 stored as 2.67499...) does not decide.
double RoundHalfAway(double value, int decimals);

// Text and numbers.
double TextToDouble(const QString& text);
int TextToInt(const QString& text);
int TextToIntDef(const QString& text, int def);
double RoundFloatTo(int decimals, double value);
QString FloatToTextMax(int decimals, double value);
QString FloatToTextMaxBlank(int decimals, double value);
QString FloatToTextFixed(int decimals, double value);
QString IntToTextBlank(int value);
QString IntToTextZeroPad(int value, int n);
QString BoolToFlagStr(bool value);
QString FormatCellText(const QString& raw);

// Dates ("yyyy-MM-dd" in data; "1900-01-01" and "0000-00-00" mean no date).
struct DateSettings {
    QString shortDateFormat = QStringLiteral("yyyy-MM-dd");
    QChar dateSeparator = QLatin1Char('-');
};
DateSettings GetDateSettings();
QDate NoDate(); // 1900-01-01
QDate TextToDate(const QString& text);
QString DateToText(const QDate& date);
QString DateToTextMD(const QDate& date);
QString DateTextToMD(const QString& text);
QString DateTextOrBlank(const QString& text);
QString NormalizeDateText(const QString& text);
void DateTextAddDays(QString& start, int days, QString& end);
qint64 DateTimeToUnixMs(const QDateTime& value);

// Comma lists and string lists.
void SplitByChar(const QString& text, QChar sep, QStringList& list);
void SplitText(const QString& text, QChar sep, QStringList& list);
int CountListItems(const QString& commaList);
// The delimited-text rule: comma separates, blanks also separate, double quotes group.
QStringList DelimitedItems(const QString& text);
int IndexInList(const QString& item, const QString& listText);
bool IsInList(const QString& item, const QString& listText);
QString ListItemAt(int n, const QString& listText);
QString AddToCommaList(const QString& list, const QString& item);
void AddUniqueItems(const QString& commaList, QStringList& list);
QString AppendListItem(const QString& list, const QString& item, bool quoted,
                       const QString& sep = QStringLiteral(","));
QString JoinWithComma(const QStringList& list);
QString QuoteCommaList(const QString& commaList);
bool CrossJoinLists(QStringList& lines, const QString& joiner);
QString CutAtChar(const QString& text, QChar ch, bool left);
int LengthAfter(const QString& sub, const QString& text);
QString TrimLastChar(const QString& text, QChar ch);
QString TrimCharBoth(const QString& text, QChar ch);
QString TrimOrDefault(const QString& text, const QString& def);

// Cleaning user input.
QString DropSpecialChars(const QString& text, QChar keep = QChar());
QString DropColons(const QString& text);
QString DropQuotes(const QString& text);
QString ReplaceNoSpace(const QString& text, const QString& oldText, const QString& newText);
QByteArray ToAnsiText(const QString& text); // GBK, '?' for what it cannot hold

// HTML snippets for HTML labels and cells.
QString HtmlLines(const QString& text, const QString& sep, QChar linkChar, int align);
QString HtmlColorLines(const QString& text, const QString& color, const QString& prefix,
                       const QString& suffix, const QString& sep);
QString HtmlCenterLink(const QString& caption, const QString& target);
QString HtmlRedText(const QString& text, bool bold);

// Pinyin search codes (initials A-Z of Chinese characters; ASCII kept; other characters dropped).
QChar PyInitialOfChar(unsigned char lead, unsigned char trail); // a GB2312 pair; null for none
QByteArray PyInitialsOfAnsi(const QByteArray& gbkText);
QString PyInitialsOf(const QString& text);
QString PyCodeOf(const QString& name);

// System functions.
void CloseIme(QWidget* window);
void RestoreIme();
QString GetLocalIP();
QString GetComputerNameText();
void WriteDayLog(const QString& text);
QString DayLogPath(const QDate& day); // the file WriteDayLog writes for that day
// One day-log line, "[date time] text" and CR LF, stamped now, as the file holds it (UTF-16
// little-endian without byte-order mark).
QByteArray DayLogLineBytes(const QString& text);
// The pieces of that line, for writers that build many lines at once: the "[date time] "
// stamp, and a text appended in the file's encoding (UTF-16 little-endian, no byte-order mark).
QString DayLogStamp(const QDateTime& at);
void AppendDayLogText(QByteArray& out, const QString& text);

} // namespace core
