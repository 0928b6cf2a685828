#include "tests/flashhost/HostTestSupport.h"
