#pragma once
// The store's name in its assertions and the rows of one article statement:
// reading and sending both need them, and they must agree.

namespace articlestore {

inline constexpr const char* kClass = "TArticleStore";
// Over a network a block of new articles carries 80, as many as a block of
// both kinds may: with what is alike in every row sent once, a row costs the
// server no more in a large block than in a small one, and at 0.5 ms a round
// trip each block saved counts (a first run through such a link: 8 % faster
// than with 48).
inline constexpr int kArticleRowsPerStatement = 80;

} // namespace articlestore
