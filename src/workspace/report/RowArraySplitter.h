#pragma once
// Cuts the array of rows out of a JSON text as its bytes come, in pieces of whole elements, so
// that the pieces can be read on several threads while the rest of the text is read as before.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace workspace {

class RowArraySplitter {
public:
    // `piece`: a JSON array of the next elements; `firstRow`: the rows before them (an element
    // that is itself an array is no row); false stops the reading. rowDepth 2: the text is the
    // array of rows; 3: the rows are the array under the top-level key "val" of an object.
    using PieceFn = std::function<bool(std::string&& piece, int firstRow)>;
    RowArraySplitter(int rowDepth, std::size_t pieceBytes, PieceFn onPiece);

    // False once the bytes cannot be such a text, or a piece was refused (its pieces and rest
    // are then not to be used).
    bool Feed(std::string_view bytes);
    // Hands on the last piece; false when the text ended inside the array.
    bool Finish();
    // The text without the elements of the rows array: "[]" or the object with "val":[].
    const std::string& Rest() const { return rest_; }
    std::string TakeRest() { return std::move(rest_); }
    int Rows() const { return handedRows_ + pieceRows_; }

private:
    // One byte inside a string (an escape takes the next one too); true when it closes it.
    bool StringEnds(char c);
    bool Byte(char c);
    bool ArrayByte(char c);
    bool EndElement();
    bool HandOn();

    const int rowDepth_;
    const std::size_t pieceBytes_;
    PieceFn onPiece_;
    std::string rest_, piece_, key_, lastKey_;
    int depth_ = 0;
    bool inString_ = false, escape_ = false;
    // Top-level object members: whether the next string is a key, and whether a key is read.
    bool expectKey_ = false, inKey_ = false, keyEscaped_ = false, afterValKey_ = false;
    // Inside the rows array: an element under way, one ended (a comma or the end must follow),
    // a comma seen (an element must follow).
    bool inRows_ = false, inElement_ = false, ended_ = false, comma_ = false;
    bool elementIsArray_ = false;
    int pieceElements_ = 0, pieceRows_ = 0, handedRows_ = 0;
    bool started_ = false, failed_ = false;
};

} // namespace workspace
