#pragma once
// SHA-256 of bytes handed over in parts, with the processor's own instructions
// where it has them: an undo file runs to tens of megabytes, and its checksum
// is made while the run waits.
//
// @code
//   TKolvarSha256 h;
//   h.Add("abc");
//   std::string hex = h.HexResult(); // "ba7816bf..."
// @endcode

#include <string>
#include <string_view>

struct evp_md_ctx_st;

class TKolvarSha256 {
public:
    TKolvarSha256();
    ~TKolvarSha256();
    TKolvarSha256(const TKolvarSha256&) = delete;
    TKolvarSha256& operator=(const TKolvarSha256&) = delete;

    void Add(std::string_view bytes);
    // The digest in lower-case hexadecimal; once.
    std::string HexResult();
    static std::string Hex(std::string_view bytes);

private:
    evp_md_ctx_st* FContext;
};
