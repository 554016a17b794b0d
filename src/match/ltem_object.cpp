#include "match/ltem_object.h"
