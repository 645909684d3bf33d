#pragma once
// Values of a stored JSON text that SQL copies into columns beside it, for lists that read the
// columns instead of parsing every text.
#include <string>

namespace store::ledger {

// SQL of the member `key` of the JSON object text in `column`, computed only where SQL reads
// it as the text's reader does: valid JSON, every key spelled as it stands (no \u escape
// anywhere) and `key` named at most once; NULL elsewhere. Literal keys keep the triggers
// small: statements that write lines or heads carry them compiled.
struct JsonMemberSql {
    std::string column, key;

    std::string known() const {
        const std::string named = "'\"" + key + "\"'";
        return "json_valid(" + column + ") AND instr(" + column + ", '\\u') = 0 AND length(" +
               column + ") - length(replace(" + column + ", " + named +
               ", '')) <= " + std::to_string(key.size() + 2);
    }
    std::string path() const { return "'$." + key + "'"; }
    // Its JSON type, 'absent' when the object has no such member.
    std::string type() const {
        return "coalesce(json_type(" + column + ", " + path() + "), 'absent')";
    }
    std::string value() const { return "json_extract(" + column + ", " + path() + ")"; }

    // A text member; '' when absent.
    std::string text() const {
        const std::string then =
            " THEN CASE " + type() + " WHEN 'absent' THEN '' WHEN 'text' THEN ";
        return "CASE WHEN " + known() + then + value() + " END END";
    }
    // A whole number well inside the double's exact range; `none` when absent.
    std::string whole(const std::string& none) const {
        const std::string v = value();
        return "CASE WHEN " + known() + " THEN CASE " + type() + " WHEN 'absent' THEN " + none +
               " WHEN 'integer' THEN CASE WHEN abs(" + v + ") <= 900000000000000 THEN " + v +
               " END END END";
    }
    // A number as ScaledOf reads it (x 10^4): a whole one, or a fraction of at most 4 places
    // well inside the double's exact range; 0 when absent.
    std::string scaled() const {
        const std::string v = value();
        return "CASE WHEN " + known() + " THEN CASE " + type() +
               " WHEN 'absent' THEN 0 WHEN 'integer' THEN CASE WHEN abs(" + v +
               ") <= 900000000000000 THEN " + v + " * 10000 END WHEN 'real' THEN CASE WHEN abs(" +
               v + ") < 100000000000 AND abs(" + v + " * 10000 - round(" + v +
               " * 10000)) < 0.001 THEN CAST(round(" + v + " * 10000) AS INTEGER) END END END";
    }
};

} // namespace store::ledger
