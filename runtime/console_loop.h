// The console loop: the main loop of a program run from a console. It
// reads keys through the application's console adaptor every 100 ms,
// echoes every key but 'q', and ends on 'q' or 'Q' or when the application
// is stopping (a stop request, a console signal). With requestOnly the 'q'
// only sets the stopping flag and returns, so that the caller stops the
// application; otherwise the loop runs the application's stop sequence
// before it returns. Runs on the calling thread; shares only the stopping
// flag with other threads. 1 when no console adaptor is registered.
#pragma once

namespace dez::application {

class CApplication;

int RunConsole(CApplication& app, bool requestOnly);

} // namespace dez::application
