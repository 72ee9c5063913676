// The updater window of the Windows build: the progress panel and the notice panel, the HTTP client
// and the start timer, and the handlers that tie them to the update run.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "display/event_pace.h"
#include "display/progress_display.h"
#include "display/window_description.h"
#include "ui_win32/controls.h"
#include "ui_win32/gdi_object.h"
#include "ui_win32/panel.h"
#include "ui_win32/progress_bar.h"
#include "ui_win32/screen_dpi.h"
#include "ui_win32/timer.h"
#include "update/http/http_client.h"
#include "update/run/update_run.h"

namespace ui {

class TUpdaterMainFrm : public MessageTarget, public update::UpdateView {
 public:
  static constexpr int kButton1Id = 100;
  static constexpr int kEdit1Id = 101;

  // Laid out at dpi: the window description's lengths scaled from 96 DPI.
  explicit TUpdaterMainFrm(int dpi = ScreenDpi());
  ~TUpdaterMainFrm() override;
  TUpdaterMainFrm(const TUpdaterMainFrm&) = delete;
  TUpdaterMainFrm& operator=(const TUpdaterMainFrm&) = delete;

  HWND Handle() const { return handle_; }
  int Dpi() const { return dpi_; }

  // Controls and components, owned by the window, under their designed names.
  std::unique_ptr<TPanel> Panel1;
  std::unique_ptr<TProgressBar> ProgressBar1;
  std::unique_ptr<TImage> Image1;
  std::unique_ptr<TLabel> Label1;
  std::unique_ptr<TLabel> Label2;
  std::unique_ptr<TLabel> Label3;
  std::unique_ptr<update::TNetHTTPClient> NetHTTPClient1;
  std::unique_ptr<TTimer> Timer1;
  std::unique_ptr<TPanel> Panel2;
  std::unique_ptr<TLabel> Label4;
  std::unique_ptr<TLabel> Label5;
  std::unique_ptr<TLabel> Label6;
  std::unique_ptr<TEdit> Edit1;
  std::unique_ptr<TButton> Button1;

  // Shows the window once: FormShow, the placement on the desktop, then the show request the
  // program was started with. A failure of FormShow is shown after the window is up.
  void show();

  // Event handlers.
  void FormShow();
  void Timer1Timer();
  void Button1Click();
  void NetHTTPClient1ReceiveData(const void* Sender, std::int64_t AContentLength, std::int64_t AReadCount,
                                 bool& Abort);

  // The update run, once per start.
  void AutoUpdate();
  // How the run ended; kNotRun until it has.
  update::RunOutcome Outcome() const { return outcome_; }
  // Replaces the engine steps the run uses (tests swap in doubles).
  void SetUpdateSteps(update::UpdateSteps steps) { steps_ = std::move(steps); }

  // What the run needs of the window.
  void ShowNotice() override;
  void SetProgressMin(std::int32_t min) override;
  void SetProgressMax(std::int32_t max) override;
  void ShowMessage(const std::string& text) override;
  void Terminate() override;

  LRESULT HandleMessage(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override;

 private:
  void CreateProgressPanel();
  void CreateNoticePanel();
  void CreateHttpClient();
  void PlaceOnDesktop();
  void Activated();
  // Handles the window's waiting messages and notes when, for the progress handler's pace.
  void ProcessMessages();
  // Throws update::EAbort once the session ends, which abandons the transfer in progress: the run
  // ends silently and the quit already requested ends the program.
  void EndTransferIfSessionEnds();

  // What the window description says, at the window's DPI.
  RECT Placed(const display::Bounds& designed) const;
  // Lays the window out again at dpi (it moved to a monitor of another DPI), its top-left where
  // Windows suggests.
  void ChangeDpi(int dpi, const RECT& suggested);

  int dpi_;
  HWND handle_ = nullptr;
  GdiObject<HFONT> window_font_;
  GdiObject<HFONT> label_font_;
  HICON icon_ = nullptr;
  update::UpdateSteps steps_;
  display::ProgressDisplay progress_;
  display::EventPace event_pace_;
  HWND last_focus_ = nullptr;
  bool placed_ = false;
  update::RunOutcome outcome_ = update::RunOutcome::kNotRun;
};

// The one updater window, while it exists.
extern TUpdaterMainFrm* UpdaterMainFrm;

// The show request the program was started with (STARTUPINFO), as ShowWindow takes it: minimised
// without activation, maximised, or normal.
int StartupShowCommand();

}  // namespace ui
