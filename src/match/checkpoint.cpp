#include "match/checkpoint.h"
