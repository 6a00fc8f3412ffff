// The Covetrus price list and tier imports with hand-made lists.

#include "AppTestSupport.h"
