// The socket subsystem: the application's subsystem that stands for the
// socket layer. Its Windows form, CWinSockSub, starts Windows Sockets
// (version 1.1) once per process, counted by a process-wide start-up
// counter, and cleans it up when the last start-up is stopped. Both forms
// are registered under the registry name of dez::sock::CSocketSub, so a
// lookup of the socket subsystem finds either. The multi-task application
// registers the Windows form while it is constructed.
// Threads: registration on the thread that builds the application; the
// counter is changed atomically. Failures: registration without an
// application throws CException "Application object has been not defined"
// (code 1); a wrong version goes into the caller's error (code 1).
#pragma once

#include <atomic>
#include <cstdint>

#include "foundation/core/error.h"
#include "foundation/interlock.h"
#include "runtime/subsystem.h"

namespace dez::sock {

class CSocketSub : public application::CSubsystem {
public:
    void StopSubsystem() override {}

    // Adds a plain socket subsystem (which starts nothing) when the current
    // application has no socket subsystem.
    static void Register();
};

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

private:
    std::atomic<int32_t> m_startups{0};
};

namespace hul {

// The process-wide count of Windows socket start-ups.
CInterlock& GetWinSockStartupCounter();

} // namespace hul
