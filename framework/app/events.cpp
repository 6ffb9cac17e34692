#include "app/events.h"

// Built during static initialisation, which also registers its destruction for process exit;
// the runner registers its exit hook later, so the hook runs while the events still exist.
ofAppEvents appEvents;
