// Cutting a rows array into pieces: the pieces hold every element once and in order, the rows
// before each piece are counted as a reader counts them, the rest keeps everything else, and a
// text that is not well formed at the array's level is refused.
#include "wire/Json.h"
#include "workspace/report/RowArraySplitter.h"

#include <QtTest>

using wire::Json;
using workspace::RowArraySplitter;

namespace {

// What one run of the splitter gave: the elements of all pieces joined again, plus one entry in
// firsts for each piece.
struct Split {
    bool ok = false;
    std::string rest;
    Json elements = Json::array();
    std::vector<int> firsts;
    int rows = 0;
};

// Fed in slices of `feed` bytes, cut at `pieceBytes`.
Split Run(const std::string& text, int rowDepth, std::size_t pieceBytes, std::size_t feed) {
    Split out;
    // Each piece is parsed by itself, so it has to be a complete array; a cut through the middle
    // of an element would show here.
    RowArraySplitter s(rowDepth, pieceBytes, [&](std::string&& piece, int first) {
        const Json part = Json::parse(piece);
        for (const Json& e : part)
            out.elements.push_back(e);
        // The count of rows before this piece, as the splitter reports it.
        out.firsts.push_back(first);
        return true;
    });
    bool ok = true;
    // The last slice may be shorter, as substr stops at the end of the text. Feeding ends at the
    // first refusal.
    for (std::size_t i = 0; i < text.size() && ok; i += feed)
        ok = s.Feed(std::string_view(text).substr(i, feed));
    // Finish runs only if every slice was accepted. It is needed to detect a text that ends too
    // early, since Feed cannot know that no more bytes will follow.
    out.ok = ok && s.Finish();
    out.rest = s.Rest();
    out.rows = s.Rows();
    return out;
}

// The cases are written with ' for ", which the texts never hold.
QString Q(const char* text) {
    // A quote escaped inside a JSON string is written as \\' in the source and becomes \" in the
    // text.
    return QString::fromUtf8(text).replace(QLatin1Char('\''), QLatin1Char('"'));
}

} // namespace

class TestRowPieces : public QObject {
    Q_OBJECT
private slots:
    void wellFormed_data() {
        QTest::addColumn<QString>("text");
        // Depth 2 is used for a text that is itself the rows array, depth 3 for a reply object
        // whose rows stand under the key val.
        QTest::addColumn<int>("depth");
        QTest::addColumn<QString>("rest");
        QTest::addColumn<QString>("elements");
        QTest::addColumn<int>("rows");
        // Spaces outside the array survive in the rest, those between the elements do not.
        QTest::newRow("rows") << Q(" [{'a':1}, {'b':'x'} ,{'c':[1,{'d':2}]}] ") << 2 << " [] "
                              << Q("[{'a':1},{'b':'x'},{'c':[1,{'d':2}]}]") << 3;
        QTest::newRow("empty") << "[]" << 2 << "[]"
                               << "[]" << 0;
        // Seven elements but five rows, because the two arrays among them are not counted.
        QTest::newRow("scalars and arrays") << Q("[1,'s',[2,3],null,true,-1.5e3,[]]") << 2 << "[]"
                                            << Q("[1,'s',[2,3],null,true,-1.5e3,[]]") << 5;
        // Brackets and braces inside strings must not change the nesting. The string holding an
        // escaped backslash checks that the quote after it really ends the string.
        QTest::newRow("brackets in strings")
            << Q("[{'a':']},[\\'{'},'\\\\',{'b':'\\u005d'}]") << 2 << "[]"
            << Q("[{'a':']},[\\'{'},'\\\\',{'b':']'}]") << 3;
        QTest::newRow("reply") << Q("{'state':1,'val':[{'a':1},{'b':2}],'mess':'ok'}") << 3
                               << Q("{'state':1,'val':[],'mess':'ok'}") << Q("[{'a':1},{'b':2}]")
                               << 2;
        QTest::newRow("escaped key") << Q("{'v\\u0061l':[{'a':1}],'state':1}") << 3
                                     << Q("{'v\\u0061l':[],'state':1}") << Q("[{'a':1}]") << 1;
        // Rows sent as a string are not an array, so the value stays in the rest and no piece is
        // handed out.
        QTest::newRow("val as text") << Q("{'val':'[{\\'a\\':1}]','state':1}") << 3
                                     << Q("{'val':'[{\\'a\\':1}]','state':1}") << "[]" << 0;
        // Only val at the top level of the reply counts; the one inside x stays untouched.
        QTest::newRow("val inside") << Q("{'x':{'val':[1]},'val':[2],'y':[3]}") << 3
                                    << Q("{'x':{'val':[1]},'val':[],'y':[3]}") << "[2]" << 1;
        QTest::newRow("key val as a value")
            << Q("{'k':'val','z':[1]}") << 3 << Q("{'k':'val','z':[1]}") << "[]" << 0;
        // Both arrays are emptied and their elements follow each other. Of the four, [3] is no
        // row, which leaves three.
        QTest::newRow("two vals") << Q("{'val':[1,{'a':2}],'state':1,'val':[[3],4]}") << 3
                                  << Q("{'val':[],'state':1,'val':[]}") << Q("[1,{'a':2},[3],4]")
                                  << 3;
        QTest::newRow("val a number")
            << Q("{'val':5,'state':1}") << 3 << Q("{'val':5,'state':1}") << "[]" << 0;
        QTest::newRow("val an object") << Q("{'val':{'val':[1]},'x':[2]}") << 3
                                       << Q("{'val':{'val':[1]},'x':[2]}") << "[]" << 0;
        QTest::newRow("val null") << Q("{'val':null}") << 3 << Q("{'val':null}") << "[]" << 0;
        // Depth 3 expects an object at the top and depth 2 an array; in this case and the next the
        // text has the other form and passes through unchanged.
        QTest::newRow("reply is an array")
            << Q("[{'val':[1]}]") << 3 << Q("[{'val':[1]}]") << "[]" << 0;
        QTest::newRow("text is an object")
            << Q("{'val':[1]}") << 2 << Q("{'val':[1]}") << "[]" << 0;
    }
    void wellFormed() {
        QFETCH(QString, text);
        QFETCH(int, depth);
        QFETCH(QString, rest);
        QFETCH(QString, elements);
        QFETCH(int, rows);
        const std::string t = text.toStdString();
        // Whole, byte by byte, and with a piece per element.
        for (const auto& [piece, feed] : std::vector<std::pair<std::size_t, std::size_t>>{
                 {1 << 20, t.size()}, {1, 1}, {7, 3}}) {
            // Small slices split keys, strings and escapes between calls, so the splitter has to
            // carry its state from one Feed to the next. The size of slices and pieces must not
            // alter the result.
            const Split s = Run(t, depth, piece, feed);
            QVERIFY(s.ok);
            // The rest is compared as text, since it has to keep its spacing and spelling; the
            // elements are compared as parsed values.
            QCOMPARE(QString::fromStdString(s.rest), rest);
            QCOMPARE(s.elements, Json::parse(elements.toStdString()));
            QCOMPARE(s.rows, rows);
        }
    }

    // Each piece starts after the rows before it: arrays among the elements are no rows.
    void rowsBeforeEachPiece() {
        // A piece size of 1 puts each element into a piece of its own.
        const Split s = Run(Q("[[0],{'a':1},[1,2],2,{'b':[3]},[],'x']").toStdString(), 2, 1, 5);
        QVERIFY(s.ok);
        // [0] adds nothing, so the object after it also starts at 0. That object makes it 1 for
        // both [1,2] and 2; the number makes it 2, the next object 3, and [] leaves it at 3 for
        // 'x'.
        QCOMPARE(s.firsts, (std::vector<int>{0, 0, 1, 1, 2, 3, 3}));
        QCOMPARE(s.rows, 4);
    }

    // A piece refused by its reader stops the reading there.
    void refusedPieceStops() {
        int handed = 0;
        // Accepts the first piece and refuses the second, so 3 and 4 must never arrive.
        RowArraySplitter s(2, 1, [&](std::string&&, int) { return ++handed < 2; });
        QVERIFY(!s.Feed("[1,2,3,4]"));
        QCOMPARE(handed, 2);
        // The refusal lasts: Finish does not turn the stopped run into a success.
        QVERIFY(!s.Finish());
    }

    void refused_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("depth");
        QTest::newRow("no comma") << "[1 2]" << 2;
        QTest::newRow("objects without comma") << Q("[{'a':1}{'b':2}]") << 2;
        QTest::newRow("trailing comma") << "[1,]" << 2;
        QTest::newRow("leading comma") << "[,1]" << 2;
        QTest::newRow("double comma") << "[1,,2]" << 2;
        QTest::newRow("stray brace") << "[1}" << 2;
        QTest::newRow("cut in the array") << Q("[{'a':1},{'b'") << 2;
        QTest::newRow("cut in a string") << Q("['ab") << 2;
        // The first bracket already completes the array, so the second closes something that was
        // never opened.
        QTest::newRow("too many closings") << "[1]]" << 2;
        QTest::newRow("reply cut") << Q("{'val':[1,2") << 3;
        QTest::newRow("reply rows without comma") << Q("{'val':[1 2]}") << 3;
    }
    void refused() {
        QFETCH(QString, text);
        QFETCH(int, depth);
        // Only the final result is checked; pieces handed out before the error is met are left
        // open, so a reader has to wait for Finish before relying on them.
        QVERIFY(!Run(text.toStdString(), depth, 1, 1).ok);
        QVERIFY(!Run(text.toStdString(), depth, 1 << 20, 1 << 20).ok);
    }
};

QTEST_MAIN(TestRowPieces)
#include "tst_row_pieces.moc"
