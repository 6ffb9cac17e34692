#pragma once
// The whole public framework in one include: a sketch needs only this and lumetra::framework.

#include "app/baseApp.h"
#include "app/baseWindow.h"
#include "app/events.h"
#include "app/glutWindow.h"
#include "app/runner.h"
#include "graphics/primitives.h"
#include "graphics/shapes.h"
#include "graphics/style.h"
#include "graphics/transform.h"
#include "sound/engine.h"
#include "sound/player.h"
#include "sound/spectrum.h"
#include "utils/clock.h"
#include "utils/datapath.h"
#include "utils/log.h"
#include "utils/random.h"
