// The socket subsystem: the application's subsystem that stands for the
// socket layer. Its Windows form, CWinSockSub, starts Windows Sockets
// (version 1.1) once per process, counted by a process-wide start-up
// counter, and cleans it up when the last start-up is stopped. Both forms
// are registered under the registry name of dez::sock::CSocketSub, so a
// lookup of the socket subsystem finds either. The multi-task application
// registers the Windows form while it is constructed.
// GetHostList lists the machines of the network: the base form has none
// ("GetHostList not implemented"); the Windows form asks the domain's
// directory (the network-management calls of platform/net_directory.h),
// in batches of 1000, looking at the application's stopping flag between
// them. FilterHosts selects hosts by names and '*' patterns.
// Threads: registration on the thread that builds the application; the
// counter is changed atomically. Failures: registration without an
// application throws CException "Application object has been not defined"
// (code 1); a wrong version goes into the caller's error (code 1).
#pragma once

#include <atomic>
#include <cstdint>
#include <set>
#include <string>

#include "foundation/core/error.h"
#include "foundation/interlock.h"
#include "runtime/subsystem.h"

namespace dez::sock {

using THostSet = std::set<std::string>;

class CSocketSub : public application::CSubsystem {
public:
    // Makes sure the current application (when there is one) has the
    // message-processor subsystem.
    CSocketSub();
    void StopSubsystem() override {}
    // Adds the hosts found to `hosts` (not cleared first).
    virtual bool GetHostList(THostSet& hosts, const char* domain, CErrorArg error = CErrorArg());

    // Adds a plain socket subsystem (which starts nothing) when the current
    // application has no socket subsystem.
    static void Register();
};

// The filter's names as they are, and every host that matches one of its
// '*' patterns (ignoring case); all hosts for an empty filter. Returns
// the output's size.
size_t FilterHosts(const THostSet& allHosts, const THostSet& filter, THostSet& output);

} // namespace dez::sock

class CWinSockSub : public dez::sock::CSocketSub {
public:
    // Gives back the start-ups that were not stopped.
    ~CWinSockSub() override;

    // Adds a started Windows socket subsystem when the current application
    // has no socket subsystem; the start-up's result is not read.
    static void Register();

    // Counts a start-up; the first of the process starts Windows Sockets
    // 1.1. False when it was started already, or when the library reports
    // another version ("Wrong version of WinSock, 1.1 is requered").
    bool Startup(dez::CErrorArg error = dez::CErrorArg());
    // Gives back this subsystem's start-ups; the last of the process
    // cleans Windows Sockets up. Later calls do nothing.
    void StopSubsystem() override;
    // The machine accounts of the domain's controller, without their '$'.
    bool GetHostList(dez::sock::THostSet& hosts, const char* domain, dez::CErrorArg error = dez::CErrorArg()) override;

private:
    std::atomic<int32_t> m_startups{0};
};

namespace hul {

// The process-wide count of Windows socket start-ups.
CInterlock& GetWinSockStartupCounter();

} // namespace hul
