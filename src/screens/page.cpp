#include "screens/page.h"
