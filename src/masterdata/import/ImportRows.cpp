#include "ImportRows.h"

#include <QtGlobal>

#include <cstring>

namespace masterdata {

void ImportRows::Builder::Add(const char* key, Kind kind, std::string_view text) {
    const size_t i = ends_.size();
    if (rows_.rows_.empty() && rows_.keys_.size() == i) {
        rows_.keys_.push_back({key, kind});
    } else if (i >= rows_.keys_.size() || rows_.keys_[i].name != key ||
               rows_.keys_[i].kind != kind) {
        // The key order is fixed by the code that builds the rows, never by input.
        qFatal("import row key %s out of order", key);
    }
    texts_.append(text);
    ends_.push_back(std::uint32_t(texts_.size()));
}

void ImportRows::Builder::Text(const char* key, const QString& value) {
    const QByteArray u8 = value.toUtf8();
    Add(key, Kind::Text, std::string_view(u8.constData(), size_t(u8.size())));
}

void ImportRows::Builder::Text(const char* key, std::string_view value) {
    Add(key, Kind::Text, value);
}

void ImportRows::Builder::Number(const char* key, double value) {
    Add(key, Kind::Number, NumberText(value));
}

void ImportRows::Builder::Number(const char* key, int value) {
    Add(key, Kind::Number, NumberText(value));
}

void ImportRows::Builder::Discard() {
    texts_.clear();
    ends_.clear();
}

void ImportRows::Builder::Commit() {
    if (ends_.size() != rows_.keys_.size())
        qFatal("import row has %d of %d keys", int(ends_.size()), int(rows_.keys_.size()));
    const size_t head = ends_.size() * sizeof(std::uint32_t);
    std::string block(head + texts_.size(), '\0');
    if (head > 0)
        std::memcpy(block.data(), ends_.data(), head);
    if (!texts_.empty())
        std::memcpy(block.data() + head, texts_.data(), texts_.size());
    rows_.rows_.push_back(std::move(block));
    Discard();
}

void ImportRows::clear() {
    keys_.clear();
    rows_.clear();
    rows_.shrink_to_fit();
}

int ImportRows::KeyIndex(std::string_view key) const {
    for (size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i].name == key)
            return int(i);
    return -1;
}

std::string_view ImportRows::Value(size_t row, int key) const {
    if (row >= rows_.size() || key < 0 || size_t(key) >= keys_.size())
        return {};
    const std::string& block = rows_[row];
    const size_t head = keys_.size() * sizeof(std::uint32_t);
    std::uint32_t begin = 0, end = 0;
    if (key > 0)
        std::memcpy(&begin, block.data() + size_t(key - 1) * sizeof(std::uint32_t), sizeof begin);
    std::memcpy(&end, block.data() + size_t(key) * sizeof(std::uint32_t), sizeof end);
    return std::string_view(block.data() + head + begin, end - begin);
}

QString ImportRows::Field(size_t row, std::string_view key) const {
    const std::string_view v = Value(row, KeyIndex(key));
    return QString::fromUtf8(v.data(), qsizetype(v.size()));
}

double ImportRows::Number(size_t row, std::string_view key) const {
    const int k = KeyIndex(key);
    if (k < 0 || keys_[size_t(k)].kind != Kind::Number)
        return 0;
    const wire::Json n = wire::Json::parse(Value(row, k), nullptr, false);
    return n.is_number() ? n.get<double>() : 0;
}

wire::Json ImportRows::RowJson(size_t row) const {
    wire::Json o = wire::Json::object();
    for (size_t i = 0; i < keys_.size(); ++i) {
        const std::string_view v = Value(row, int(i));
        if (keys_[i].kind == Kind::Text)
            o[keys_[i].name] = std::string(v);
        else
            o[keys_[i].name] = wire::Json::parse(v);
    }
    return o;
}

std::string ImportRows::NumberText(double value) {
    return wire::DumpCompact(wire::Json(value));
}

std::string ImportRows::NumberText(int value) {
    return std::to_string(value);
}

} // namespace masterdata
