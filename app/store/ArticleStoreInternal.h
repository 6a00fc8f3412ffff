#pragma once
// The store's name in its assertions and the rows of one article statement:
// reading and sending both need them, and they must agree.

namespace articlestore {

inline constexpr const char* kClass = "TArticleStore";
// Over a network a block of new articles carries 48: with what is alike in
// every row sent once, a row costs the server no more in a block of 48 than in
// one of 24, and each block saved is a round trip.
inline constexpr int kArticleRowsPerStatement = 48;

} // namespace articlestore
