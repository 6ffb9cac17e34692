#pragma once
// The whole public framework in one include: a sketch needs only this and lumetra::framework.

#include "app/baseApp.h"
#include "app/baseWindow.h"
#include "app/events.h"
#include "utils/clock.h"
#include "utils/datapath.h"
#include "utils/log.h"
#include "utils/random.h"
