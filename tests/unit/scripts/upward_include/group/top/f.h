#pragma once
#include "group/base/e.h"
#include "low/a.h"
#include "high/b.h"
#include "group/f.h"
