/*
 * Joins class name and operation text without a separator, so the text brings its own, as in
 * ".CreateAndOpen".
 */
#include "KolvarErrors.h"

std::string EKolvarAssertion::Compose(const std::string& className, const std::string& text) {
    std::string s = className + text;
    if (s.size() > 255)
        s.resize(255);
    return s;
}

EKolvarAssertion::EKolvarAssertion(const std::string& className, const std::string& text)
    : std::logic_error(Compose(className, text)) {}
