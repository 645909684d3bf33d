// parameter.ini: round trips in both sections, defaults, and files the client did not write.
#include "core/cache/ParameterIni.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace core;

// Writes settings and reads them back through a real parameter.ini in a temporary folder. The
// folder is announced through an environment variable before the first access, and the file is
// removed before each test. Several tests open the file directly, either to check the bytes
// written or to plant content that the writer would not produce. Section index 0 is State, 1 is
// System, and the others tested share a section with an empty name.
class TstParameterIni : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void textRoundTrip_data();
    void textRoundTrip();
    void numbersAndBooleans();
    void defaultsOnNewComputer();
    void sectionsAreSeparate();
    void fileIsPlainIni();
    void handEditedValues();
    void damagedFile_data();
    void damagedFile();

private:
    // Lives as long as the test object and deletes the folder with it, so the path in the
    // environment stays valid for the whole run.
    QTemporaryDir m_dir;
};

void TstParameterIni::initTestCase() {
    QVERIFY(m_dir.isValid());
    // This has to come before any read or write, since the path of the ini file follows from the
    // variable.
    qputenv("QUILLO_PROGRAM_DIR", m_dir.path().toUtf8());
    // A failure in initTestCase stops the run, so no test can remove or overwrite a parameter.ini
    // outside the temporary folder.
    QCOMPARE(ParameterIniPath(), m_dir.filePath("parameter.ini"));
}

// Runs before each data row too, so a value read back was written by that same row.
void TstParameterIni::init() {
    QFile::remove(ParameterIniPath());
}

void TstParameterIni::textRoundTrip_data() {
    QTest::addColumn<int>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::newRow("system phone") << 1 << "cnttname"
                                  << "13800138000";
    QTest::newRow("system chinese") << 1 << "username" << QString::fromUtf8("张三 管理员");
    // The commas must not turn the value into a list.
    QTest::newRow("state widths") << 0 << "TFFCmmdtListsgrd10ColW"
                                  << "100,80,60";
    // Quotes, semicolon, equals sign and hash can have a meaning of their own in ini files; here
    // they have to come back as plain characters.
    QTest::newRow("state quotes") << 0 << "k"
                                  << "a \"b\" 'c'; d=e #f";
    // Outer blanks belong to the value and must not be trimmed.
    QTest::newRow("leading spaces") << 1 << "userp"
                                    << "  x  ";
    QTest::newRow("empty") << 1 << "userp"
                           << "";
}

void TstParameterIni::textRoundTrip() {
    QFETCH(int, section);
    QFETCH(QString, key);
    QFETCH(QString, value);
    // The writers take key, value and section; the readers take key and section.
    WriteIniString(key, value, section);
    QCOMPARE(ReadIniString(key, section), value);
}

void TstParameterIni::numbersAndBooleans() {
    WriteIniInteger("LeftMenuIdx", 3, 0);
    WriteIniInteger("tiphelp", -7, 1);
    WriteIniBool("iswv", true, 1);
    WriteIniBool("TFFStrgUpQRcodeP", false, 0);
    QCOMPARE(ReadIniInteger("LeftMenuIdx", 0), 3);
    QCOMPARE(ReadIniInteger("tiphelp", 1), -7);
    QCOMPARE(ReadIniBool("iswv", 1), true);
    QCOMPARE(ReadIniBool("TFFStrgUpQRcodeP", 0), false);
    // Booleans are stored as 1 and 0, so they read back as integers too.
    QCOMPARE(ReadIniInteger("iswv", 1), 1);
    // A stored false is the text 0, not the word false.
    QCOMPARE(ReadIniString("TFFStrgUpQRcodeP", 0), QString("0"));
    // Any non-zero integer is true; text that is no number is the default.
    WriteIniString("userispa", "5", 1);
    // The boolean is read through its number, so 5 is true as well.
    QCOMPARE(ReadIniBool("userispa", 1), true);
    WriteIniString("userispa", "yes", 1);
    // "yes" is not understood as true. It is no number, so each reader falls back to its own
    // default: false here and -1 for the integer.
    QCOMPARE(ReadIniBool("userispa", 1), false);
    QCOMPARE(ReadIniInteger("userispa", 1), -1);
}

void TstParameterIni::defaultsOnNewComputer() {
    QVERIFY(!QFile::exists(ParameterIniPath()));
    QCOMPARE(ReadIniInteger("LeftMenuIdx", 0), -1);
    QCOMPARE(ReadIniBool("iswv", 1), false);
    QCOMPARE(ReadIniString("cnttname", 1), QString(""));
    // Qt treats a null and an empty string as equal, so the comparison above cannot show which one
    // came back. This check can.
    QVERIFY(!ReadIniString("cnttname", 1).isNull());
    // Reading never creates the file.
    QVERIFY(!QFile::exists(ParameterIniPath()));
}

void TstParameterIni::sectionsAreSeparate() {
    WriteIniString("x", QString::fromUtf8("状态"), 0);
    WriteIniString("x", QString::fromUtf8("系统"), 1);
    // Index 5 has no section name of its own, so the value goes to the section with the empty
    // name.
    WriteIniString("x", "none", 5);
    QCOMPARE(ReadIniString("x", 0), QString::fromUtf8("状态"));
    QCOMPARE(ReadIniString("x", 1), QString::fromUtf8("系统"));
    QCOMPARE(ReadIniString("x", 5), QString("none"));
    // Index -1 finds the value written with 5, because both lead to the section with the empty
    // name.
    QCOMPARE(ReadIniString("x", -1), QString("none"));
    QCOMPARE(IniSectionName(0), QString("State"));
    QCOMPARE(IniSectionName(1), QString("System"));
    QCOMPARE(IniSectionName(2), QString());
    {
        // Any other index is the section with the empty name, written as such.
        QFile f(ParameterIniPath());
        // The block closes the file again before the next writes.
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(f.readAll());
        QVERIFY2(text.contains("[]\r\nx=none"), qPrintable(text));
        // QSettings uses the heading General for keys without a group, and that heading must not
        // appear.
        QVERIFY2(!text.contains("General"), qPrintable(text));
    }
    // Two grids of one frame are told apart by grid name and tag.
    WriteIniString("TFFOdresgrd11ColW", "1,2", 0);
    WriteIniString("TFFOdresgrd12ColW", "3,4", 0);
    QCOMPARE(ReadIniString("TFFOdresgrd11ColW", 0), QString("1,2"));
    QCOMPARE(ReadIniString("TFFOdresgrd12ColW", 0), QString("3,4"));
}

void TstParameterIni::fileIsPlainIni() {
    WriteIniString("username", QString::fromUtf8("李四"), 1);
    WriteIniBool("iswv", true, 1);
    QFile f(ParameterIniPath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Reading the bytes as UTF-8 shows that Chinese text is stored readably and not as escape
    // sequences.
    const QString text = QString::fromUtf8(f.readAll());
    QVERIFY2(text.contains("[System]"), qPrintable(text));
    QVERIFY2(text.contains("iswv=1"), qPrintable(text));
    QVERIFY2(text.contains(QString::fromUtf8("username=李四")), qPrintable(text));
    // A width list stays one text, written as it is.
    WriteIniString("TFFCmmdtListsgrd10ColW", "30,120,80", 0);
    QCOMPARE(ReadIniString("TFFCmmdtListsgrd10ColW", 0), QString("30,120,80"));
    // Reopening starts again at the beginning of the file and picks up the line written since the
    // first read.
    f.close();
    QVERIFY(f.open(QIODevice::ReadOnly));
    // The commas stand without quotes around the value, and the line ends with carriage return and
    // line feed.
    QVERIFY(QString::fromUtf8(f.readAll()).contains("TFFCmmdtListsgrd10ColW=30,120,80\r\n"));
}

void TstParameterIni::handEditedValues() {
    QFile f(ParameterIniPath());
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The blanks are deliberate: one inside the width list and two around the number.
    f.write("[State]\r\nTFFCmmdtListsColW=120,80, 60\r\nLeftMenuIdx= 2 \r\n"
            "[System]\r\ncnttname=13900000000\r\nusername=\xe7\x8e\x8b\xe4\xba\x94\r\n");
    // Closing writes the buffered bytes to disk before the readers open the file.
    f.close();
    QCOMPARE(ReadIniString("TFFCmmdtListsColW", 0), QString("120,80, 60")); // as it stands
    // The number reader tolerates blanks on both sides, so " 2 " is 2.
    QCOMPARE(ReadIniInteger("LeftMenuIdx", 0), 2);
    QCOMPARE(ReadIniString("cnttname", 1), QString("13900000000"));
    QCOMPARE(ReadIniString("username", 1), QString::fromUtf8("王五"));
}

void TstParameterIni::damagedFile_data() {
    QTest::addColumn<QByteArray>("content");
    // The length is given because the content starts with a zero byte; taken as a C string it
    // would be empty.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe[\x01\x02=\x03\n\x00\x00", 11);
    // The heading has no closing bracket, and the lines after it hold broken headings and an
    // equals sign with no key.
    QTest::newRow("open section") << QByteArray("[System\ncnttname=1\n[[[\n=\n");
    QTest::newRow("bad utf8") << QByteArray("[System]\nusername=\xc3\x28\xa0\xa1\n");
    QTest::newRow("empty") << QByteArray();
}

void TstParameterIni::damagedFile() {
    QFETCH(QByteArray, content);
    {
        // The block ends the life of the file object, which closes it and puts the content on disk
        // before the first read.
        QFile f(ParameterIniPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Whatever the reader makes of it, nothing crashes and the typed readers keep their forms.
    (void)ReadIniString("username", 1);
    // None of the contents holds this key, so the default is expected for each row.
    QVERIFY(ReadIniInteger("LeftMenuIdx", 0) == -1);
    QCOMPARE(ReadIniBool("iswv", 1), false);
    // The key is written to the damaged file as it stands, without removing the file first.
    WriteIniString("LeftMenuIdx", "4", 0);
    // A write still lands, so a damaged file heals instead of blocking every later setting.
    QCOMPARE(ReadIniInteger("LeftMenuIdx", 0), 4);
}

QTEST_MAIN(TstParameterIni)
#include "tst_parameterini.moc"
