// The application object; see application.h.
#include "ui_win32/application.h"

#include <commctrl.h>

#include <vector>

#include "display/app_title.h"
#include "display/full_stop.h"
#include "ui_win32/message_box.h"
#include "update/exceptions.h"
#include "update/failure_texts.h"
#include "update/platform/utf16_text.h"

namespace ui {
namespace {

TApplication* the_application = nullptr;

std::string ExecutableFileName() {
  std::vector<wchar_t> buffer(MAX_PATH);
  while (true) {
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    // A path that does not fit returns the buffer's full size, so only a smaller length proves it
    // whole; the buffer doubles from 260 to 520 and so on.
    if (length < buffer.size()) return update::ToUtf8(std::wstring_view(buffer.data(), length));
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace

TApplication::TApplication(int, char**) : previous_(the_application) {
  the_application = this;
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX),
                                      ICC_PROGRESS_CLASS | ICC_STANDARD_CLASSES};
  ::InitCommonControlsEx(&controls);
  title_ = display::ApplicationTitle(ExecutableFileName());
}

TApplication::~TApplication() {
  // An object that is no longer the current one leaves the pointer alone, so its end does not
  // displace its successor.
  if (the_application == this) the_application = previous_;
}

void TApplication::Terminate() { ::PostQuitMessage(0); }

void TApplication::Dispatch(MSG& message) {
  if (message.message == WM_QUIT) {
    // Taking WM_QUIT removes it from the queue, so when ProcessMessages takes it during a run,
    // this flag is what still ends Run afterwards.
    terminated_ = true;
    return;
  }
  // Tab between the notice panel's controls, Enter on the focused button.
  if (main_window_ != nullptr && ::IsDialogMessageW(main_window_, &message)) return;
  ::TranslateMessage(&message);
  ::DispatchMessageW(&message);
}

void TApplication::ProcessMessages() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) Dispatch(message);
}

int TApplication::Run() {
  MSG message;
  while (!terminated_) {
    // Only the call's failure breaks out here; the 0 returned for WM_QUIT goes on to Dispatch,
    // which sets the flag.
    if (::GetMessageW(&message, nullptr, 0, 0) == -1) break;
    Dispatch(message);
  }
  return 0;
}

void TApplication::HandleException(std::exception_ptr failure) {
  std::string text;
  try {
    // Rethrown so that the catch clauses can sort the failure by type, EAbort ahead of the broader
    // ones.
    std::rethrow_exception(failure);
  } catch (const update::EAbort&) {
    return;  // the silent abort is not an error to show
  } catch (const update::Exception& error) {
    text = error.Message();
  } catch (const std::exception& error) {
    text = error.what();
  } catch (...) {
    text = update::kUnknownException;
  }
  ShowErrorBox(main_window_, title_, display::WithFullStop(text));
}

// Needs a living TApplication: the pointer is null until one is constructed.
TApplication& Application() { return *the_application; }

}  // namespace ui
