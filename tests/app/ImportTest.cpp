// The Aesculaap and NL Pharma imports and the shared article rules, with
// hand-made lists.

#include "AppTestSupport.h"
