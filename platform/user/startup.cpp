/*
 * Brings the window manager up and takes it down again.
 */
#include "user/startup.h"

#include "user/controls.h"
#include "user/desktop.h"
#include "user/dialog_manager.h"
#include "user/input.h"
#include "user/message_queue.h"
#include "user/single_instance.h"
#include "user/window.h"
#include "user/window_events.h"

namespace user {

void Startup(host::Screen* screen, const Settings& settings) {
  StartDesktop(screen, settings.width, settings.height);
  RegisterControlClasses();
  RegisterDialogClass();
  SetTopLevelWindowsHook(&PublishTopLevelWindows);
  StartSingleInstance(settings.activationToken);
}

void Shutdown() {
  // The link goes first: PublishTopLevelWindows returns early without one, so the windows
  // destroyed next are not announced one by one.
  StopSingleInstance();
  ResetWindows();
  ResetWindowEventHooks();
  StopDesktop();
  ResetQueue();
  ResetInput();
}

}  // namespace user
