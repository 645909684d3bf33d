/*
 * Walks a JSON text byte by byte, sending what lies outside the rows array to rest_ and its
 * elements to piece_, which is handed on at the first element end that finds it large enough. All
 * state is in members, so Feed may be given blocks cut at any byte, even inside a string or an
 * escape; Finish must follow the last block. Only the structure needed for cutting is checked, so
 * the receivers still have to parse the pieces and the rest.
 */
#include "workspace/report/RowArraySplitter.h"

#include "wire/Json.h"

#include <utility>

namespace workspace {

namespace {

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A key as a parser reads it: escapes decoded; one that does not decode matches no name.
std::string DecodedKey(const std::string& raw) {
    try {
        return wire::Json::parse("\"" + raw + "\"").get<std::string>();
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace

RowArraySplitter::RowArraySplitter(int rowDepth, std::size_t pieceBytes, PieceFn onPiece)
    : rowDepth_(rowDepth), pieceBytes_(pieceBytes), onPiece_(std::move(onPiece)) {}

bool RowArraySplitter::Feed(std::string_view bytes) {
    if (failed_)
        return false;
    for (const char c : bytes)
        if (!Byte(c)) {
            failed_ = true;
            return false;
        }
    return true;
}

// A text that ended in a string or with a bracket open is refused. One that never began passes,
// with an empty Rest() for the caller's parser to reject.
bool RowArraySplitter::Finish() {
    if (failed_ || inRows_ || inString_ || depth_ != 0)
        return false;
    return HandOn();
}

bool RowArraySplitter::StringEnds(char c) {
    if (escape_)
        escape_ = false;
    else if (c == '\\')
        escape_ = true;
    else if (c == '"')
        inString_ = false;
    return !inString_;
}

bool RowArraySplitter::Byte(char c) {
    if (inRows_)
        return ArrayByte(c);
    rest_.push_back(c);
    if (inString_) {
        // Worked out before StringEnds, which changes escape_; keyEscaped_ then tells whether the
        // key must be decoded when it closes.
        const bool escapes = !escape_ && c == '\\';
        if (!StringEnds(c)) {
            if (inKey_) {
                key_.push_back(c);
                keyEscaped_ = keyEscaped_ || escapes;
            }
        } else if (inKey_) {
            inKey_ = false;
            lastKey_ = keyEscaped_ ? DecodedKey(key_) : key_;
        }
        return true;
    }
    if (IsSpace(c))
        return true;
    const bool topMember = rowDepth_ == 3 && depth_ == 1;
    // Decided before the flags are reset below. afterValKey_ survives only to the next byte that
    // is not a space, so the array must be the direct value of "val", not one nested in it.
    const bool rowsOpen =
        c == '[' && ((rowDepth_ == 2 && depth_ == 0 && !started_) || (topMember && afterValKey_));
    started_ = true;
    afterValKey_ = false;
    switch (c) {
    case '"':
        inString_ = true;
        if (topMember && expectKey_) {
            inKey_ = true;
            expectKey_ = keyEscaped_ = false;
            key_.clear();
        }
        break;
    case '{':
        ++depth_;
        expectKey_ = depth_ == 1;
        break;
    case '[':
        ++depth_;
        if (rowsOpen) {
            inRows_ = true;
            inElement_ = ended_ = comma_ = false;
        }
        break;
    case '}':
    case ']':
        // Brackets are counted without matching their kinds; a mismatch outside the array is left
        // to the parser that reads the rest.
        if (--depth_ < 0)
            return false;
        break;
    case ':':
        afterValKey_ = topMember && lastKey_ == "val";
        break;
    case ',':
        expectKey_ = topMember;
        break;
    default:
        break;
    }
    return true;
}

bool RowArraySplitter::ArrayByte(char c) {
    const int arrayDepth = rowDepth_ - 1;
    if (depth_ > arrayDepth || inString_) {
        // Inside an element: a container's content or a string.
        piece_.push_back(c);
        if (inString_) {
            StringEnds(c);
        } else if (c == '"') {
            inString_ = true;
        } else if (c == '{' || c == '[') {
            ++depth_;
        } else if ((c == '}' || c == ']') && --depth_ == arrayDepth) {
            inElement_ = false;
            ended_ = true;
        }
        return true;
    }
    // At the array's own level.
    if (IsSpace(c)) {
        // A space ends a bare value such as a number, so in "1 2" the 2 finds ended_ set and is
        // refused instead of being joined to the 1.
        if (inElement_) {
            inElement_ = false;
            ended_ = true;
        }
        return true;
    }
    if (c == ',') {
        if (!inElement_ && !ended_)
            return false;
        comma_ = true;
        return EndElement();
    }
    if (c == ']') {
        // "[]" passes because no comma was seen, while "[1,]" is refused: its comma has no element
        // after it.
        if (inElement_ || ended_) {
            if (!EndElement())
                return false;
        } else if (comma_) {
            return false;
        }
        --depth_;
        inRows_ = false;
        // The opening bracket already went to rest_, so the array is left there as "[]" and the
        // rest stays a whole JSON text.
        rest_.push_back(']');
        return true;
    }
    if (ended_ || c == '}')
        return false;
    if (!inElement_) {
        // Each piece starts with its own bracket and HandOn adds the closing one, which makes
        // every piece a complete array.
        piece_.push_back(pieceElements_ == 0 ? '[' : ',');
        inElement_ = true;
        comma_ = false;
        elementIsArray_ = c == '[';
    }
    piece_.push_back(c);
    if (c == '"')
        inString_ = true;
    else if (c == '{' || c == '[')
        ++depth_;
    return true;
}

bool RowArraySplitter::EndElement() {
    inElement_ = ended_ = false;
    ++pieceElements_;
    if (!elementIsArray_)
        ++pieceRows_;
    // Cut only after a whole element, so a piece can exceed pieceBytes_ by up to the length of its
    // last element.
    return piece_.size() < pieceBytes_ || HandOn();
}

bool RowArraySplitter::HandOn() {
    if (pieceElements_ == 0)
        return true;
    piece_.push_back(']');
    // With pieces of 100 and 80 rows, the first is handed on with 0 and the second with 100, so
    // each can be numbered without waiting for the other.
    const int first = handedRows_;
    handedRows_ += pieceRows_;
    pieceElements_ = pieceRows_ = 0;
    std::string piece;
    piece.swap(piece_);
    return onPiece_(std::move(piece), first);
}

} // namespace workspace
