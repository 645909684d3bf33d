#pragma once
// The ranges of the numbers a document line or a money box takes, as the service bounds them:
// quantities and prices up to 10^9 with 4 decimals, amounts up to 10^11 with 2.
#include <QValidator>

namespace platform {

struct NumberRange {
    double maxAbs = 0; // 0: no bound
    int decimals = -1; // -1: any number of decimals
};
inline constexpr NumberRange kQtyRange{1e9, 4};
inline constexpr NumberRange kPriceRange{1e9, 4};
inline constexpr NumberRange kAmountRange{1e11, 2};

// Takes a signed decimal text within the range while it is typed: a key that would leave the
// range, or add a decimal too many, is refused.
class BoundedNumberValidator : public QValidator {
public:
    BoundedNumberValidator(NumberRange range, QObject* parent);
    State validate(QString& input, int& pos) const override;

private:
    NumberRange range_;
};

} // namespace platform
