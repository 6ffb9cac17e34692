#pragma once
// The desktop's session bus (sd-bus), used from the frame loop only: nothing here waits on the
// bus, so a slow or absent bus never delays a frame.
#include <systemd/sd-bus.h>

// A connection to the session bus, its greeting still under way; null when there is none, after
// one notice line saying so (what: what the bus was wanted for).
sd_bus* lumetraOpenSessionBus(const char* what);
// Lets go of the slots (set to null) and of the connection, after sending what is queued (a
// reply); bus becomes null. Nothing happens for a null bus.
template <int count>
void lumetraCloseSessionBus(sd_bus*& bus, sd_bus_slot* (&slots)[count]) {
  for (sd_bus_slot*& slot : slots) slot = sd_bus_slot_unref(slot);
  if (bus) bus = sd_bus_flush_close_unref(bus);
}
// Handles every message that has arrived and sends what is queued, without waiting. False, after
// one notice line, once the connection is lost; the caller then lets it go.
bool lumetraServeBus(sd_bus* bus);
