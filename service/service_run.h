// The run of the services: StartServices hands the console application's
// services to the dispatcher (or finds the console start), ServiceMain is
// the entry the dispatcher calls on a thread of its own per service,
// StartService runs one service to its end (in service mode waiting on its
// stop event, in console mode running the console loop on the calling
// thread), and ServiceControlHandler takes the control manager's controls
// on the dispatcher's control thread. Traces go through dependent log
// objects named "StartService **<name>**" and "EVENT **<name>**".
#pragma once

#include <string>

#include "platform/service/service_dispatcher.h"

namespace hul {

// False for an empty services map and a dispatcher failure other than the
// console start.
bool StartServices();
void ServiceMain(DWORD argc, LPWSTR* argv);
void StartService(const std::string& name);
// Always NO_ERROR; the context is the hul::CService.
DWORD ServiceControlHandler(DWORD control, DWORD eventType, LPVOID eventData, LPVOID context);

} // namespace hul
