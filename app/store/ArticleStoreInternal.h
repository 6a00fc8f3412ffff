#pragma once
// The store's name in its assertions and the rows of one article statement:
// reading and sending both need them, and they must agree.

namespace articlestore {

inline constexpr const char* kClass = "TArticleStore";
inline constexpr int kArticleRowsPerStatement = 24;

} // namespace articlestore
