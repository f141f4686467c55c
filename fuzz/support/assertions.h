#pragma once
// The fatal boxes a fuzz target counts as refused input: the assertions the
// game makes on purpose for bad data, known by the expression their box
// names. Any other fatal box stays a fault the fuzzer keeps.
#include <initializer_list>
#include <string_view>

namespace fuzzsupport {

// Whether the box text is a failed assertion of one of these expressions.
inline bool IsDesignedAssertion(std::string_view text, std::initializer_list<std::string_view> designed) {
    constexpr std::string_view kExpression = "\n\nExpression: ";
    const size_t at = text.rfind(kExpression);
    if (!text.starts_with("Assertion failed.") || at == text.npos) return false;
    const std::string_view expression = text.substr(at + kExpression.size());
    for (std::string_view d : designed)
        if (expression == d) return true;
    return false;
}

}  // namespace fuzzsupport
