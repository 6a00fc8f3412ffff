#pragma once
// The library's exceptions.
//
// @code
//   KolvarAssert(aIBDatabase != nullptr, "TKolvarIBSQL",
//                ".CreateAndOpen: aIBDatabase mag niet nil zijn.");
//   throw EKolvarexception("Ongeldige pagina", "", 0);
// @endcode

#include <cstdint>
#include <stdexcept>
#include <string>

// The library's general exception: a message for the user plus two free values
// for whoever raises it.
class EKolvarexception : public std::runtime_error {
public:
    EKolvarexception(const std::string& message, const std::string& extraText = {},
                     std::uint8_t extraCode = 0)
        : std::runtime_error(message), ExtraText(extraText), ExtraCode(extraCode) {}

    std::string ExtraText;
    std::uint8_t ExtraCode;
};

// A broken precondition of the library: a programming error, never caught by the
// library itself. Its text is class name + operation text, at most 255 bytes.
class EKolvarAssertion : public std::logic_error {
public:
    EKolvarAssertion(const std::string& className, const std::string& text);
    static std::string Compose(const std::string& className, const std::string& text);
};

// Raises EKolvarAssertion(className, text) when cond is false.
inline void KolvarAssert(bool cond, const std::string& className, const std::string& text) {
    if (!cond)
        throw EKolvarAssertion(className, text);
}
// The same for fixed texts, made into strings only when the check fails: some
// checks run for every column of every list line.
inline void KolvarAssert(bool cond, const char* className, const char* text) {
    if (!cond)
        throw EKolvarAssertion(className, text);
}

// The platform's invalid-argument error.
class EInvalidArgument : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};
