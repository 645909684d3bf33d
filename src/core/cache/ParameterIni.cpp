/*
 * Reads and writes single settings by handling the file as a list of text lines. Read and Write
 * both load the lines, find the section with FindSection and the key with IsKeyLine; Write then
 * changes or adds an entry and saves the whole list, so comments, other sections and their order
 * survive. No lines are kept in memory between calls. The typed functions only convert to and from
 * text.
 */
#include "ParameterIni.h"

#include "core/util/ProgramFolder.h"

#include "core/gateway/ClientSettings.h"

#include <QFile>
#include <QSaveFile>
#include <QStringList>

namespace core {

namespace {

// The file as lines (UTF-8); empty when missing or unreadable.
QStringList ReadLines() {
    QFile f(ParameterIniPath());
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromUtf8(f.readAll());
    // A leading byte order mark would otherwise stop the first line from matching as a section.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // The final line break leaves an empty last element; dropping it keeps the file from growing
    // by a blank line with each Write.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// "[name]" gives name (possibly empty); any other line gives a null QString.
QString SectionOf(const QString& line) {
    const QString t = line.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return {};
}

// Splits at the first =, so "Path = a=b" has the key Path and the value a=b. Names compare without
// regard to case; a line with nothing before the = or starting with ; does not match.
bool IsKeyLine(const QString& line, const QString& key, QString* value = nullptr) {
    const int eq = int(line.indexOf(QLatin1Char('=')));
    if (eq <= 0 || line.trimmed().startsWith(QLatin1Char(';')))
        return false;
    if (line.left(eq).trimmed().compare(key, Qt::CaseInsensitive) != 0)
        return false;
    if (value) {
        QString v = line.mid(eq + 1).trimmed();
        // A value written in quotes (by an earlier writer) is read without them.
        if (v.size() >= 2 && v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"')))
            v = v.mid(1, v.size() - 2);
        *value = v;
    }
    return true;
}

// Line range [first, end) of a section's body; first = -1 when the section is absent.
void FindSection(const QStringList& lines, const QString& name, int& first, int& end) {
    first = -1;
    end = -1;
    for (int i = 0; i < lines.size(); ++i) {
        const QString s = SectionOf(lines[i]);
        if (s.isNull())
            continue;
        // The next header, whatever its name, closes the section. For the lines [State], A=1,
        // [System], B=2 the State body is first 1, end 2.
        if (first >= 0) {
            end = i;
            return;
        }
        if (s.compare(name, Qt::CaseInsensitive) == 0)
            first = i + 1;
    }
    if (first >= 0)
        end = int(lines.size());
}

void Write(const QString& key, const QString& text, int section) {
    if (key.isEmpty())
        return;
    QStringList lines = ReadLines();
    const QString name = IniSectionName(section);
    // A line break inside the value would start a new line in the file, which could pass for
    // another key or section.
    QString value = QString(text).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    // Blanks at either end, or quotes around the whole, survive only inside quotes.
    if (value != value.trimmed() || (value.size() >= 2 && value.startsWith(QLatin1Char('"')) &&
                                     value.endsWith(QLatin1Char('"'))))
        value = QLatin1Char('"') + value + QLatin1Char('"');
    const QString entry = key + QLatin1Char('=') + value;
    int first = 0, end = 0;
    FindSection(lines, name, first, end);
    if (first < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QString();
        lines << QLatin1Char('[') + name + QLatin1Char(']') << entry;
    } else {
        // The first matching line is replaced, the same one that Read returns when a key is
        // repeated.
        int at = -1;
        for (int i = first; i < end && at < 0; ++i)
            if (IsKeyLine(lines[i], key))
                at = i;
        if (at >= 0) {
            lines[at] = entry;
        } else {
            int pos = end; // after the section's last non-blank line
            while (pos > first && lines[pos - 1].trimmed().isEmpty())
                --pos;
            lines.insert(pos, entry);
        }
    }
    // QSaveFile writes to a temporary file and swaps it in at commit, so a failed write leaves the
    // previous file.
    QSaveFile f(ParameterIniPath());
    if (!f.open(QIODevice::WriteOnly))
        return;
    f.write(lines.join(QLatin1String("\r\n")).toUtf8() + "\r\n");
    f.commit();
    ClientSettingsChanged();
}

// The stored value as text, or a null QString when it is missing or the file is unreadable.
QString Read(const QString& key, int section) {
    if (key.isEmpty())
        return {};
    const QStringList lines = ReadLines();
    int first = 0, end = 0;
    FindSection(lines, IniSectionName(section), first, end);
    // An empty stored value comes back as a non-null empty string, which leaves null to mean
    // missing.
    QString value;
    for (int i = first; first >= 0 && i < end; ++i)
        if (IsKeyLine(lines[i], key, &value))
            return value.isNull() ? QString(QLatin1String("")) : value;
    return {};
}

} // namespace

QString ParameterIniPath() {
    return ProgramPath(QStringLiteral("parameter.ini"));
}

QString IniSectionName(int section) {
    switch (section) {
    case 0:
        return QStringLiteral("State");
    case 1:
        return QStringLiteral("System");
    default:
        return QLatin1String("");
    }
}

void WriteIniString(const QString& key, const QString& value, int section) {
    Write(key, value, section);
}

void WriteIniInteger(const QString& key, int value, int section) {
    Write(key, QString::number(value), section);
}

void WriteIniBool(const QString& key, bool value, int section) {
    Write(key, value ? QStringLiteral("1") : QStringLiteral("0"), section);
}

QString ReadIniString(const QString& key, int section) {
    const QString v = Read(key, section);
    return v.isNull() ? QString(QLatin1String("")) : v;
}

// A stored -1 can't be told from a missing value; "12x" also gives -1.
int ReadIniInteger(const QString& key, int section) {
    bool ok = false;
    const int n = Read(key, section).trimmed().toInt(&ok);
    return ok ? n : -1;
}

// "2" is true, while the word "true" is not a number and reads as false.
bool ReadIniBool(const QString& key, int section) {
    bool ok = false;
    const int n = Read(key, section).trimmed().toInt(&ok);
    return ok && n != 0;
}

} // namespace core
