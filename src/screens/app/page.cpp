#include "screens/app/page.h"
