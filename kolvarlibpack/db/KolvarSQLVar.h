#pragma once
// The values the database layer hands in and out: one value of a row, and the
// parameter or result column that holds it.

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "KolvarCurrency.h"

// Date and time without a zone, as Firebird stores TIMESTAMP (100 µs steps).
using TKolvarDateTime = std::chrono::local_time<std::chrono::microseconds>;
// The current local date and time.
TKolvarDateTime KolvarNow();

// One value: null, whole number, floating point, text (UTF-8), currency or date/time.
using TKolvarValue =
    std::variant<std::monostate, std::int64_t, double, std::string, TCurrency, TKolvarDateTime>;
// Text into a value that may hold text already: its block is used again.
inline void KolvarAssignText(TKolvarValue& v, const void* data, std::size_t n) {
    const char* p = static_cast<const char*>(data);
    if (auto* s = std::get_if<std::string>(&v))
        s->assign(p, n);
    else
        v.emplace<std::string>(p, n);
}
// Values handed to a statement in the order of its parameters, without copies.
using TKolvarValueRefs = std::span<const TKolvarValue* const>;

// A parameter or result column. Conversions follow the usual rules: null reads
// as 0, empty text or the zero time; text that is not a number raises.
class TKolvarSQLVar {
public:
    TKolvarSQLVar() = default;
    explicit TKolvarSQLVar(std::string name) : FName(std::move(name)) {}

    const std::string& Name() const { return FName; }
    bool IsNull() const { return std::holds_alternative<std::monostate>(FValue); }
    void Clear() { FValue = std::monostate{}; }

    int AsInteger() const;
    std::int64_t AsInt64() const;
    double AsDouble() const;
    std::string AsString() const;
    TCurrency AsCurrency() const;
    TKolvarDateTime AsDateTime() const;
    const TKolvarValue& Value() const { return FValue; }

    void SetAsInteger(int v) { FValue = std::int64_t{v}; }
    void SetAsInt64(std::int64_t v) { FValue = v; }
    void SetAsDouble(double v) { FValue = v; }
    void SetAsString(const std::string& v) { FValue = v; }
    void SetAsCurrency(TCurrency v) { FValue = v; }
    void SetAsDateTime(TKolvarDateTime v) { FValue = v; }
    void SetValue(const TKolvarValue& v) { FValue = v; }
    void SetValue(TKolvarValue&& v) { FValue = std::move(v); }
    void SwapValue(TKolvarValue& v) noexcept { std::swap(FValue, v); }

private:
    std::string FName;
    TKolvarValue FValue;
};
