#include "fighter/role_manager.h"
