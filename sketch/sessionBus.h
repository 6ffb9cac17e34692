#pragma once
// The desktop's session bus (sd-bus), used from the frame loop only: nothing here waits on the
// bus, so a slow or absent bus never delays a frame.
#include <systemd/sd-bus.h>

// A connection to the session bus, its greeting still under way; null when there is none, after
// one notice line saying so (what: what the bus was wanted for).
sd_bus* lumetraOpenSessionBus(const char* what);
// Handles every message that has arrived and sends what is queued, without waiting. False, after
// one notice line, once the connection is lost; the caller then lets it go.
bool lumetraServeBus(sd_bus* bus);
