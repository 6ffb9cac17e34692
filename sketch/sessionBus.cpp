/*
 * Opens the user's session bus and pumps its queued messages without blocking; either failing logs
 * one notice and gives null or false.
 */
#include "sessionBus.h"

#include <cstring>

#include "framework.h"

sd_bus* lumetraOpenSessionBus(const char* what) {
  sd_bus* bus = nullptr;
  const int error = sd_bus_open_user(&bus);
  if (error >= 0) return bus;
  ofLogMessage(OF_NOTICE, "no session bus (%s): %s", std::strerror(-error), what);
  return nullptr;
}

bool lumetraServeBus(sd_bus* bus) {
  int result = 0;
  // sd_bus_process returns a positive count while it did some work, 0 once nothing is left, and a
  // negative errno on failure.
  while ((result = sd_bus_process(bus, nullptr)) > 0) {
  }
  if (result < 0) {
    ofLogMessage(OF_NOTICE, "the session bus went away: %s", std::strerror(-result));
    return false;
  }
  return true;
}
